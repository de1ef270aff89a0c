// The interfaces a .NET custom action implements and the objects the build hands to it. A user's
// assembly references this one; the objects are thin classes over handles of the native side,
// reached through the internal calls of the class Native (registered by libqlmono).
using System;
using System.Globalization;
using System.Runtime.CompilerServices;

[assembly: System.Reflection.AssemblyVersion("8.0.0.0")]

namespace QL80CustomActionInterfaces
{
    public enum TStatusTag { Information, Success, Warning, Error, Debug }
    public enum TQuoted { qtNone, qtSingle, qtDouble, qtAutoSingle, qtAutoDouble }
    public enum TQLUserActionPropertyType { ptString, ptStrings, ptInteger, ptBoolean, ptDateTime, ptDouble }
    public enum TQLStringPropertySubtype { stDefault, stFilePath, stFolderPath, stQLVariable }

    public interface IStringsObject
    {
        int Count { get; }
        string Get(int index);
        void Put(int index, string value);
        int Add(string value);
        void Delete(int index);
        void Clear();
        int IndexOf(string value);
        string Text { get; set; }
        string CommaText { get; set; }
    }

    public interface IVariablesList
    {
        int Count { get; }
        string Item(int index);
    }

    public interface IProperty
    {
        string Name { get; }
        int PropType { get; }
        string AsString { get; set; }
        int AsInteger { get; set; }
        bool AsBoolean { get; set; }
        double AsFloat { get; set; }
    }

    public interface IPropertyStore
    {
        int Count { get; }
        IProperty Item(int index);
        IProperty PropertyByName(string name);
        int IndexOf(string name);
        string GetValue(string name);
        void SetValue(string name, string value);
        string ValueAsText(string name);
        bool ValueAsBoolean(string name);
    }

    public interface IActionInfo
    {
        bool Enabled { get; }
        bool IgnoreFailure { get; }
        string Description { get; }
        bool CanTimeout { get; }
        bool EnableTimeout { get; set; }
        int TimeoutLength { get; set; }
    }

    public interface IActionInfoPrivate
    {
        void PrivateSendLogMessage(string text, TStatusTag severity);
        void PrivateSendProgressMessage(string text, int percentage);
        bool PrivateExecuteScriptEvent(string eventName);
        string PrivateExpandExpression(string text, bool raiseErrors);
        bool PrivateTryExpandExpression(string caption, string text, bool failIfBlank, out string expanded);
        void PrivateSendValidationErrorMessage(string propertyName, string message);
        IVariablesList PrivateGetVariablesList(bool updatableOnly);
        void PrivateSetVariable(string name, object value);
        bool PrivateTryExpandExpressionValidate(string caption, string text, bool failIfBlank, out string expanded);
        string DecryptString(string text);
        string EncryptString(string text);
        string PrivateGetVariable(string name);
        bool IsStopSignalled { get; }
        void PrivateStartMessageGroup(string name);
        void PrivateEndMessageGroup();
        void PrivateSendOptionsValidationError(string message);
        void PrivateSendStringMetric(string category, string metric, string value);
        void PrivateSendIntegerMetric(string category, string metric, int value);
        void PrivateSetLogTitle(string text);
    }

    public interface ICustomActionContext
    {
        IActionInfo ActionInfo { get; }
        IPropertyStore PropertyStore { get; }
    }
    public interface ICustomActionExecuteContext : ICustomActionContext { }
    public interface ICustomActionDesignTimeContext : ICustomActionContext { }
    public interface ICustomActionMailboxContext : ICustomActionContext { }
    public interface ICustomActionValidateContext : ICustomActionContext
    {
        void AddError(string title, string message);
    }

    public interface ICommandLineBuilder
    {
        string DefValueSep { get; set; }
        string DefArgSep { get; set; }
        string GetAsString();
        string GetAsLogString();
        void AddArgument(string name, string value, TQuoted quoted);
        void AddPasswordArgument(string name, string value, TQuoted quoted);
        void RemoveArgument(string name);
        int Count { get; }
        void Clear();
    }

    public interface ICustomActionMessage
    {
        string Name { get; set; }
        string Params { get; set; }
    }

    // The mailbox of an action: a message sent to it reaches the action's handler.
    public interface ICustomActionMailboxObject
    {
        void Post(ICustomActionMessage message);
    }

    public interface ICustomAction
    {
        bool Validate(ICustomActionValidateContext context);
        bool Execute(ICustomActionExecuteContext context);
        bool GetCanTerminate();
        void Terminate(ICustomActionExecuteContext context);
    }

    public interface ICustomExecuteAction
    {
        string GetExecutablePath(ICustomActionExecuteContext context);
        bool GetCommandLine(ICustomActionExecuteContext context, ICommandLineBuilder commandLine);
        bool BeforeExecute(ICustomActionExecuteContext context, ICommandLineBuilder commandLine, ref bool RedirectStdOut,
                           ref bool RedirectStdErr, ref bool LiveCapture, ref bool HideWindow, ref bool WaitForCompletion);
        bool Validate(ICustomActionValidateContext context);
        bool OnInterpretResult(ICustomActionExecuteContext context, int exitCode);
        bool OnSuccess(ICustomActionExecuteContext context, int exitCode);
        bool OnFailure(ICustomActionExecuteContext context, int exitCode);
        void OnStdOut(ICustomActionExecuteContext context, string text);
        void OnStdErr(ICustomActionExecuteContext context, string text);
        string GetStartDir(ICustomActionExecuteContext context);
    }

    public interface ICustomIteratorAction
    {
        bool Validate(ICustomActionValidateContext context);
        bool InitialiseIterator(ICustomActionExecuteContext context, IStringsObject items);
        string GetCurrentValue(ICustomActionExecuteContext context, IStringsObject items, int index);
        bool IsVariableCompulsory(ICustomActionExecuteContext context);
    }

    public interface ICustomActionDesignTime
    {
        void OnLoaded(ICustomActionDesignTimeContext context);
        void OnPropertiesChanged(ICustomActionDesignTimeContext context);
    }

    public interface ICustomActionDesignTimeCleanup
    {
        void OnCleanup(ICustomActionDesignTimeContext context);
    }

    public interface ICustomActionRenameVariables
    {
        void RenameVariables(ICustomActionDesignTimeContext context, IStringsObject lines);
    }

    public interface ICustomActionMailbox
    {
        void AddMailbox(ICustomActionMailboxObject mailbox);
        void RemoveMailbox(ICustomActionMailboxObject mailbox);
        void SendMessage(ICustomActionMessage message, ICustomActionMailboxContext context);
    }

    // A property of an action type whose logic lives in a .NET class (a .NET-backed action).
    [AttributeUsage(AttributeTargets.Property, AllowMultiple = false, Inherited = true)]
    public sealed class PropertyDefinition : Attribute
    {
        public PropertyDefinition(TQLUserActionPropertyType propertyType, string defaultValue = "", string description = "",
                                  string category = "", string alias = "", string fileFilter = "",
                                  TQLStringPropertySubtype stringPropertySubType = TQLStringPropertySubtype.stDefault,
                                  bool isHidden = false, bool isDesignTimeReadOnly = false)
        {
            PropertyType = propertyType; DefaultValue = defaultValue; Description = description; Category = category;
            Alias = alias; FileFilter = fileFilter; StringPropertySubType = stringPropertySubType; IsHidden = isHidden;
            IsDesignTimeReadOnly = isDesignTimeReadOnly;
        }
        public TQLUserActionPropertyType PropertyType { get; private set; }
        public string DefaultValue { get; private set; }
        public string Description { get; private set; }
        public string Category { get; private set; }
        public string Alias { get; private set; }
        public string FileFilter { get; private set; }
        public TQLStringPropertySubtype StringPropertySubType { get; private set; }
        public bool IsHidden { get; private set; }
        public bool IsDesignTimeReadOnly { get; private set; }
    }

    // A failure of the native side, as the call that met it sees it.
    public sealed class QLNativeException : Exception
    {
        public QLNativeException(string message) : base(message) { }
    }

    // The native side. Each handle is valid for the call it was handed to (a mailbox for as long
    // as its action lives); a handle used later fails with "The object is no longer available".
    internal static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string Call(long handle, int member, string[] args, out string error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern long Child(long handle, int member, string[] args, out string error);

        internal static string Do(long handle, int member, params string[] args)
        {
            string error;
            string result = Call(handle, member, args, out error);
            if (error != null) throw new QLNativeException(error);
            return result;
        }
        internal static long Get(long handle, int member, params string[] args)
        {
            string error;
            long result = Child(handle, member, args, out error);
            if (error != null) throw new QLNativeException(error);
            return result;
        }
        internal static string Text(int value) { return value.ToString(CultureInfo.InvariantCulture); }
        internal static string Text(bool value) { return value ? "1" : "0"; }
        internal static int Int(string text) { return int.Parse(text, CultureInfo.InvariantCulture); }
        internal static bool Bool(string text) { return text == "1"; }

        // What the native side makes for a call's argument, by kind.
        internal static object Wrap(int kind, long handle)
        {
            switch (kind)
            {
                case 1: return new ExecuteContext(handle);
                case 2: return new ValidateContext(handle);
                case 3: return new DesignTimeContext(handle);
                case 4: return new MailboxContext(handle);
                case 5: return new StringsObject(handle);
                case 6: return new CommandLineBuilder(handle);
                case 7: return new CustomActionMessage(handle);
                case 8: return new MailboxObject(handle);
                default: return null;
            }
        }

        // The PropertyDefinition attributes of a type's properties, one line each: name, then the
        // fields, separated by tabs (what a .NET-backed action declares its store from).
        internal static string PropertyDefinitions(Type type)
        {
            var lines = new System.Text.StringBuilder();
            foreach (var property in type.GetProperties())
                foreach (PropertyDefinition d in property.GetCustomAttributes(typeof(PropertyDefinition), true))
                    lines.Append(string.Join("\t", new string[] { property.Name, Text((int)d.PropertyType),
                        d.DefaultValue ?? "", d.Description ?? "", d.Category ?? "", d.Alias ?? "", d.FileFilter ?? "",
                        Text((int)d.StringPropertySubType), Text(d.IsHidden), Text(d.IsDesignTimeReadOnly) })).Append('\n');
            return lines.ToString();
        }
    }

    internal abstract class Handled
    {
        internal readonly long Handle;
        protected Handled(long handle) { Handle = handle; }
    }

    internal class ContextBase : Handled, ICustomActionContext
    {
        private ActionInfo info;
        private PropertyStore store;
        internal ContextBase(long handle) : base(handle) { }
        public IActionInfo ActionInfo { get { return info ?? (info = new ActionInfo(Native.Get(Handle, 1))); } }
        public IPropertyStore PropertyStore { get { return store ?? (store = new PropertyStore(Native.Get(Handle, 2))); } }
    }
    internal sealed class ExecuteContext : ContextBase, ICustomActionExecuteContext { internal ExecuteContext(long h) : base(h) { } }
    internal sealed class DesignTimeContext : ContextBase, ICustomActionDesignTimeContext { internal DesignTimeContext(long h) : base(h) { } }
    internal sealed class MailboxContext : ContextBase, ICustomActionMailboxContext { internal MailboxContext(long h) : base(h) { } }
    internal sealed class ValidateContext : ContextBase, ICustomActionValidateContext
    {
        internal ValidateContext(long h) : base(h) { }
        public void AddError(string title, string message) { Native.Do(Handle, 3, title, message); }
    }

    internal sealed class PropertyStore : Handled, IPropertyStore
    {
        internal PropertyStore(long h) : base(h) { }
        public int Count { get { return Native.Int(Native.Do(Handle, 200)); } }
        public int IndexOf(string name) { return Native.Int(Native.Do(Handle, 201, name)); }
        public string ValueAsText(string name) { return Native.Do(Handle, 202, name); }
        public bool ValueAsBoolean(string name) { return Native.Bool(Native.Do(Handle, 203, name)); }
        public string GetValue(string name) { return Native.Do(Handle, 202, name); }
        public void SetValue(string name, string value) { Native.Do(Handle, 204, name, value); }
        public IProperty Item(int index) { return new Property(Native.Get(Handle, 205, Native.Text(index))); }
        public IProperty PropertyByName(string name)
        {
            long h = Native.Get(Handle, 206, name);
            return h == 0 ? null : new Property(h);
        }
    }

    internal sealed class Property : Handled, IProperty
    {
        internal Property(long h) : base(h) { }
        public string Name { get { return Native.Do(Handle, 300); } }
        public int PropType { get { return Native.Int(Native.Do(Handle, 301)); } }
        public string AsString { get { return Native.Do(Handle, 302); } set { Native.Do(Handle, 303, value); } }
        public int AsInteger { get { return Native.Int(Native.Do(Handle, 304)); } set { Native.Do(Handle, 305, Native.Text(value)); } }
        public bool AsBoolean { get { return Native.Bool(Native.Do(Handle, 306)); } set { Native.Do(Handle, 307, Native.Text(value)); } }
        public double AsFloat
        {
            get { return double.Parse(Native.Do(Handle, 308), CultureInfo.InvariantCulture); }
            set { Native.Do(Handle, 309, value.ToString("R", CultureInfo.InvariantCulture)); }
        }
    }

    internal sealed class VariablesList : IVariablesList
    {
        private readonly string[] names;
        internal VariablesList(string[] names) { this.names = names; }
        public int Count { get { return names.Length; } }
        public string Item(int index) { return names[index]; }
    }

    internal sealed class ActionInfo : Handled, IActionInfo, IActionInfoPrivate
    {
        internal ActionInfo(long h) : base(h) { }
        public bool Enabled { get { return Native.Bool(Native.Do(Handle, 100)); } }
        public bool IgnoreFailure { get { return Native.Bool(Native.Do(Handle, 101)); } }
        public string Description { get { return Native.Do(Handle, 102); } }
        public bool CanTimeout { get { return Native.Bool(Native.Do(Handle, 103)); } }
        public bool EnableTimeout { get { return Native.Bool(Native.Do(Handle, 104)); } set { Native.Do(Handle, 105, Native.Text(value)); } }
        public int TimeoutLength { get { return Native.Int(Native.Do(Handle, 106)); } set { Native.Do(Handle, 107, Native.Text(value)); } }
        public void PrivateSendLogMessage(string text, TStatusTag severity) { Native.Do(Handle, 110, text, Native.Text((int)severity)); }
        public void PrivateSendProgressMessage(string text, int percentage) { Native.Do(Handle, 111, text, Native.Text(percentage)); }
        public bool PrivateExecuteScriptEvent(string eventName) { return Native.Bool(Native.Do(Handle, 112, eventName)); }
        public string PrivateExpandExpression(string text, bool raiseErrors) { return Native.Do(Handle, 113, text, Native.Text(raiseErrors)); }
        public bool PrivateTryExpandExpression(string caption, string text, bool failIfBlank, out string expanded)
        {
            expanded = Native.Do(Handle, 114, caption, text, Native.Text(failIfBlank));
            return expanded != null;
        }
        public void PrivateSendValidationErrorMessage(string propertyName, string message) { Native.Do(Handle, 115, propertyName, message); }
        public IVariablesList PrivateGetVariablesList(bool updatableOnly)
        {
            string lines = Native.Do(Handle, 116, Native.Text(updatableOnly));
            return new VariablesList(lines.Length == 0 ? new string[0] : lines.TrimEnd('\n').Split('\n'));
        }
        public void PrivateSetVariable(string name, object value)
        {
            Native.Do(Handle, 117, name, Convert.ToString(value, CultureInfo.InvariantCulture));
        }
        public bool PrivateTryExpandExpressionValidate(string caption, string text, bool failIfBlank, out string expanded)
        {
            expanded = Native.Do(Handle, 118, caption, text, Native.Text(failIfBlank));
            return expanded != null;
        }
        public string DecryptString(string text) { return Native.Do(Handle, 119, text); }
        public string EncryptString(string text) { return Native.Do(Handle, 120, text); }
        public string PrivateGetVariable(string name) { return Native.Do(Handle, 121, name); }
        public bool IsStopSignalled { get { return Native.Bool(Native.Do(Handle, 122)); } }
        public void PrivateStartMessageGroup(string name) { Native.Do(Handle, 123, name); }
        public void PrivateEndMessageGroup() { Native.Do(Handle, 124); }
        public void PrivateSendOptionsValidationError(string message) { Native.Do(Handle, 125, message); }
        public void PrivateSendStringMetric(string category, string metric, string value) { Native.Do(Handle, 126, category, metric, value); }
        public void PrivateSendIntegerMetric(string category, string metric, int value) { Native.Do(Handle, 127, category, metric, Native.Text(value)); }
        public void PrivateSetLogTitle(string text) { Native.Do(Handle, 128, text); }
    }

    internal sealed class StringsObject : Handled, IStringsObject
    {
        internal StringsObject(long h) : base(h) { }
        public int Count { get { return Native.Int(Native.Do(Handle, 400)); } }
        public string Get(int index) { return Native.Do(Handle, 401, Native.Text(index)); }
        public void Put(int index, string value) { Native.Do(Handle, 402, Native.Text(index), value); }
        public int Add(string value) { return Native.Int(Native.Do(Handle, 403, value)); }
        public void Delete(int index) { Native.Do(Handle, 404, Native.Text(index)); }
        public void Clear() { Native.Do(Handle, 405); }
        public int IndexOf(string value) { return Native.Int(Native.Do(Handle, 406, value)); }
        public string Text { get { return Native.Do(Handle, 407); } set { Native.Do(Handle, 408, value); } }
        public string CommaText { get { return Native.Do(Handle, 409); } set { Native.Do(Handle, 410, value); } }
    }

    internal sealed class CommandLineBuilder : Handled, ICommandLineBuilder
    {
        internal CommandLineBuilder(long h) : base(h) { }
        public string DefValueSep { get { return Native.Do(Handle, 500); } set { Native.Do(Handle, 501, value); } }
        public string DefArgSep { get { return Native.Do(Handle, 502); } set { Native.Do(Handle, 503, value); } }
        public string GetAsString() { return Native.Do(Handle, 504); }
        public string GetAsLogString() { return Native.Do(Handle, 505); }
        public void AddArgument(string name, string value, TQuoted quoted) { Native.Do(Handle, 506, name, value, Native.Text((int)quoted)); }
        public void AddPasswordArgument(string name, string value, TQuoted quoted) { Native.Do(Handle, 507, name, value, Native.Text((int)quoted)); }
        public void RemoveArgument(string name) { Native.Do(Handle, 508, name); }
        public int Count { get { return Native.Int(Native.Do(Handle, 509)); } }
        public void Clear() { Native.Do(Handle, 510); }
    }

    internal sealed class CustomActionMessage : Handled, ICustomActionMessage
    {
        internal CustomActionMessage(long h) : base(h) { }
        public string Name { get { return Native.Do(Handle, 600); } set { Native.Do(Handle, 601, value); } }
        public string Params { get { return Native.Do(Handle, 602); } set { Native.Do(Handle, 603, value); } }
    }

    internal sealed class MailboxObject : Handled, ICustomActionMailboxObject
    {
        internal MailboxObject(long h) : base(h) { }
        // One mailbox is one handle, however often it is handed over.
        public override bool Equals(object other)
        {
            var mailbox = other as MailboxObject;
            return mailbox != null && mailbox.Handle == Handle;
        }
        public override int GetHashCode() { return Handle.GetHashCode(); }
        public void Post(ICustomActionMessage message)
        {
            Native.Do(Handle, 700, message.Name, message.Params);
        }
    }
}
