// The Python host on embedded CPython: one interpreter per process, a worker thread per running
// script, late-bound objects as a proxy type, output and errors to the callback.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <frameobject.h>

#include "platform/activescript/Python.h"
#include "platform/activescript/Python.Memory.h"
#include "platform/activescript/ScriptSite.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

namespace ql {

namespace {

// ---- one run ---------------------------------------------------------------------------------------

// What a worker runs and the caller waits for. The caller may give up on it (a script that does
// not stop): from then on the worker sends nothing more to the callback and its results are dropped.
struct TJob {
  std::string Text;
  // Copies of the caller's names and values. A worker the caller has given up on can go on using
  // them without touching the caller's collection.
  std::vector<std::pair<String, Variant>> Params;
  std::vector<std::pair<String, Variant>> Constants;
  std::unordered_set<std::string> CalledNames;  // lower-cased
  std::vector<std::string> CalledSpellings;     // the same names as written
  // Objects whose members are global names of the script (the global-function classes).
  std::vector<std::shared_ptr<IDispatch>> GlobalMembers;
  // Set by the worker.
  std::vector<Variant> FinalValues;
  bool Success = false;
  String EngineError;  // the interpreter itself failed
  // Output not yet ended by a newline. Only the worker's own thread touches these, as the writers
  // find them through the thread-local job.
  std::string OutLine, ErrLine;

  // Guards Finished, Interrupting and ThreadId. A thread that needs the interpreter as well takes
  // the interpreter first and this lock second; the other order can deadlock against
  // InterruptLoop.
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  std::atomic<bool> FinishedFlag{false};  // Finished, readable without the lock
  bool Abandoned = false;
  bool Interrupting = false;
  // Nonzero only while a worker is on this job. InterruptLoop takes 0 as nothing to strike at the
  // moment.
  unsigned long ThreadId = 0;

  // Guards the callback against the caller's giving up while a call is under way.
  std::mutex CallbackLock;
  // The caller's object, which need not outlive Execute. Execute sets this to null under
  // CallbackLock on both of its ways out after a run.
  IOVScriptCallback* Callback = nullptr;

  void SendError(const String& text, int32_t line, int32_t column, const String& account) {
    std::lock_guard<std::mutex> guard(CallbackLock);
    if (Callback) Callback->WriteScriptError(text, line, column, account);
  }
  void Send(bool error, const String& text) {
    std::lock_guard<std::mutex> guard(CallbackLock);
    if (!Callback) return;
    if (error)
      Callback->WriteErrorLine(text);
    else
      Callback->WriteLine(text);
  }
};
using TJobPtr = std::shared_ptr<TJob>;

// Set by the worker around a run. It stays null on threads that a script starts itself, so code
// using it must allow for null.
thread_local TJob* tCurrentJob = nullptr;

// ---- the runtime -------------------------------------------------------------------------------------

std::once_flag gStartOnce;
bool gStarted = false;
String gStartError;
PyObject* gInterruptedType = nullptr;    // _quillon.ScriptInterrupted
PyObject* gDispatchErrorType = nullptr;  // _quillon.DispatchError
PyObject* gFormatException = nullptr;    // traceback.format_exception
PyTypeObject* gDispatchType = nullptr;
PyTypeObject* gMethodType = nullptr;

// A string with lone surrogates has no strict UTF-8 form, so the first conversion fails; the
// second one puts a replacement in their place instead of losing the whole text. No Python error
// is left set.
String FromPyUnicode(PyObject* text) {
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size)) return FromUtf8(std::string_view(utf8, size));
  PyErr_Clear();
  PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "replace");
  if (!bytes) {
    PyErr_Clear();
    return String();
  }
  String result = FromUtf8(std::string_view(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes)));
  Py_DECREF(bytes);
  return result;
}

// Returns a new reference, or null with an error set. Malformed bytes become replacement
// characters rather than a UnicodeDecodeError.
PyObject* ToPyUnicode(const String& text) {
  const std::string utf8 = ToUtf8(text);
  return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
}

// The str() of any object; empty when even that fails.
String StrOf(PyObject* object) {
  PyObject* text = PyObject_Str(object);
  if (!text) {
    PyErr_Clear();
    return String();
  }
  String result = FromPyUnicode(text);
  Py_DECREF(text);
  return result;
}

// Calls into the core let go of the interpreter: they may wait, and other scripts can run meanwhile.
class TGilReleased {
 public:
  // No Python object or API may be touched while one of these lives. Its users therefore convert
  // arguments beforehand and close the block before they build a result or raise an error.
  TGilReleased() : FState(PyEval_SaveThread()) {}
  ~TGilReleased() { PyEval_RestoreThread(FState); }
  TGilReleased(const TGilReleased&) = delete;
  TGilReleased& operator=(const TGilReleased&) = delete;

 private:
  PyThreadState* FState;
};

// ---- the proxy over IDispatch ------------------------------------------------------------------------

struct TPyDispatch {
  // A pointer to a shared_ptr, not the shared_ptr itself, because PyObject_New runs no C++
  // constructor. WrapDispatch creates it and DispatchDealloc deletes it.
  PyObject_HEAD std::shared_ptr<IDispatch>* Target;
};

struct TPyMethod {
  PyObject_HEAD std::shared_ptr<IDispatch>* Target;
  DISPID Id;
  // An owned reference, taken in NewMethod and dropped in MethodDealloc.
  PyObject* Name;
};

PyObject* FromVariant(const Variant& value);
bool ToVariant(PyObject* object, Variant& value);

// A null pointer becomes None, so a proxy always has an object behind it and the proxy's methods
// use Target unchecked. Each call makes a new proxy, even for the same object.
PyObject* WrapDispatch(const std::shared_ptr<IDispatch>& dispatch) {
  if (!dispatch) Py_RETURN_NONE;
  TPyDispatch* self = PyObject_New(TPyDispatch, gDispatchType);
  if (!self) return nullptr;
  self->Target = new std::shared_ptr<IDispatch>(dispatch);
  return reinterpret_cast<PyObject*>(self);
}

// Returns a new reference, or null with a Python error set. Arrays are copied element by element
// into a list, so a script that changes the list does not change the host's array.
PyObject* FromVariant(const Variant& input) {
  const Variant& value = input.IsByRef() ? input.Deref() : input;
  if (value.IsArray()) {
    const std::vector<Variant>& items = value.AsArray();
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (!list) return nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
      PyObject* item = FromVariant(items[i]);
      if (!item) {
        Py_DECREF(list);
        return nullptr;
      }
      // The list takes over the reference, so the item is not released here. On a failure halfway,
      // dropping the list releases the items already stored.
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
  }
  switch (value.VarType()) {
    case varEmpty:
    case varNull:
    case varError:
    case varUnknown: Py_RETURN_NONE;
    case varBoolean: return PyBool_FromLong(value.AsBoolean());
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return PyLong_FromLongLong(value.AsInt64());
    // The cast brings values of the upper half back from their negative form: -1 becomes
    // 18446744073709551615.
    case varUInt64: return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value.AsInt64()));
    case varSingle:
    case varDouble:
    case varCurrency:
    // Currency and dates arrive as plain floats. Written back to a host object they go out as
    // doubles, as ToVariant cannot tell them from other floats.
    case varDate: return PyFloat_FromDouble(value.AsDouble());
    case varDispatch: return WrapDispatch(value.AsDispatch());
    default: break;
  }
  try {
    return ToPyUnicode(value.AsString());
  } catch (const Exception&) {
    // A C++ exception must not pass through the interpreter's C frames, so a value without a text
    // form turns into None.
    Py_RETURN_NONE;
  }
}

// False with a Python error set when the object has no variant form.
bool ToVariant(PyObject* object, Variant& value) {
  if (object == Py_None) {
    value = Variant();
  } else if (PyBool_Check(object)) {
    // Tested before the integers because Python's bool is a subclass of int: True would otherwise
    // cross as the number 1.
    value = Variant(object == Py_True);
  } else if (PyLong_Check(object)) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow != 0) {
      // Past 64 bits the number crosses as a double, with a double's precision: 2**70 is about
      // 1.18e21. One that is too large even for that, such as 10**400, leaves an OverflowError set
      // and fails.
      value = Variant(PyLong_AsDouble(object));
      if (PyErr_Occurred()) return false;
    } else if (number >= INT32_MIN && number <= INT32_MAX) {
      value = Variant(static_cast<int>(number));
    } else {
      value = Variant(number);
    }
  } else if (PyFloat_Check(object)) {
    value = Variant(PyFloat_AS_DOUBLE(object));
  } else if (PyUnicode_Check(object)) {
    value = Variant(FromPyUnicode(object));
  } else if (Py_IS_TYPE(object, gDispatchType)) {
    value = Variant(*reinterpret_cast<TPyDispatch*>(object)->Target);
  } else if (PyList_Check(object) || PyTuple_Check(object)) {
    PyObject* sequence = PySequence_Fast(object, "");
    if (!sequence) return false;
    std::vector<Variant> items(static_cast<size_t>(PySequence_Fast_GET_SIZE(sequence)));
    for (size_t i = 0; i < items.size(); ++i)
      if (!ToVariant(PySequence_Fast_GET_ITEM(sequence, static_cast<Py_ssize_t>(i)), items[i])) {
        Py_DECREF(sequence);
        return false;
      }
    Py_DECREF(sequence);
    value = Variant::Array(std::move(items));
  } else {
    // Anything else crosses as its text.
    PyObject* text = PyObject_Str(object);
    // An error raised by the object's own __str__ stays set and becomes the reason the conversion
    // failed.
    if (!text) return false;
    value = Variant(FromPyUnicode(text));
    Py_DECREF(text);
  }
  return true;
}

// Always returns null, so that a caller can raise and return in one statement.
PyObject* RaiseDispatchError(HRESULT hr, const TExcepInfo& info, const String& name) {
  String text = info.Description;
  // The object's own description wins. Without one the text is built from the member and the code,
  // such as "Save: the call failed (0x80004005)".
  if (text.empty()) {
    char code[16];
    snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
    text = name + u": the call failed (0x" + FromUtf8(code) + u")";
  }
  PyObject* message = ToPyUnicode(text);
  if (message) {
    PyErr_SetObject(gDispatchErrorType, message);
    Py_DECREF(message);
  }
  return nullptr;
}

// The member's id; -1 with AttributeError set for a name the object does not know.
DISPID IdOfName(IDispatch& target, PyObject* name) {
  // Taken as a String before the interpreter is let go, since the Python name may not be read
  // after that.
  const String member = FromPyUnicode(name);
  std::vector<DISPID> ids;
  HRESULT hr;
  {
    TGilReleased released;
    hr = target.GetIDsOfNames({member}, ids);
  }
  if (Failed(hr) || ids.empty() || ids[0] == DISPID_UNKNOWN) {
    // It has to be AttributeError: Python's hasattr and getattr with a default recognise a missing
    // member by that type.
    PyErr_Format(PyExc_AttributeError, "object has no member '%U'", name);
    return DISPID_UNKNOWN;
  }
  return ids[0];
}

// Calls one member with the interpreter released and returns a new reference to its result. A
// failing HRESULT becomes a DispatchError carrying the description in info, or else the member's
// name and the code.
PyObject* Invoke(IDispatch& target, DISPID id, uint16_t flags, std::vector<Variant> args, const String& name) {
  Variant result;
  TExcepInfo info;
  HRESULT hr;
  {
    TGilReleased released;
    hr = target.Invoke(id, flags, args, &result, &info, nullptr);
  }
  if (Failed(hr)) return RaiseDispatchError(hr, info, name);
  return FromVariant(result);
}

// Tells whether the script text has this name followed by an opening parenthesis anywhere,
// whatever its ASCII case. On a thread without a job the answer is no, so members read there are
// fetched as properties.
bool IsCalledName(PyObject* name) {
  if (!tCurrentJob) return false;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(name, &size);
  if (!utf8) {
    PyErr_Clear();
    return false;
  }
  std::string key(utf8, static_cast<size_t>(size));
  for (char& c : key) c = AsciiLower(c);
  return tCurrentJob->CalledNames.count(key) != 0;
}

bool IsDunder(PyObject* name) {
  const char* utf8 = PyUnicode_AsUTF8(name);
  if (!utf8) {
    PyErr_Clear();
    return false;
  }
  // Names with two leading underscores belong to Python's own object protocol, such as __class__,
  // and are not looked up in the host object.
  return utf8[0] == '_' && utf8[1] == '_';
}

void DispatchDealloc(PyObject* self) {
  delete reinterpret_cast<TPyDispatch*>(self)->Target;
  Py_TYPE(self)->tp_free(self);
}

// The member as a callable bound to its object.
PyObject* NewMethod(const std::shared_ptr<IDispatch>& target, DISPID id, PyObject* name) {
  TPyMethod* method = PyObject_New(TPyMethod, gMethodType);
  if (!method) return nullptr;
  method->Target = new std::shared_ptr<IDispatch>(target);
  method->Id = id;
  // The name is borrowed from the caller, and the method may live longer than the call that made
  // it.
  Py_INCREF(name);
  method->Name = name;
  return reinterpret_cast<PyObject*>(method);
}

// Python evaluates obj.Name(x) as a read followed by a call and does not tell the read which is
// coming. The scan of the text decides instead: a name the text calls somewhere gives a callable,
// any other one is fetched at once as a property value.
PyObject* DispatchGetAttr(PyObject* self, PyObject* name) {
  if (IsDunder(name)) return PyObject_GenericGetAttr(self, name);
  IDispatch& target = **reinterpret_cast<TPyDispatch*>(self)->Target;
  const DISPID id = IdOfName(target, name);
  if (id == DISPID_UNKNOWN) return nullptr;
  if (IsCalledName(name)) return NewMethod(*reinterpret_cast<TPyDispatch*>(self)->Target, id, name);
  return Invoke(target, id, DISPATCH_PROPERTYGET, {}, FromPyUnicode(name));
}

int DispatchSetAttr(PyObject* self, PyObject* name, PyObject* value) {
  // Python calls this same slot for del obj.name, with a null value.
  if (!value) {
    PyErr_SetString(PyExc_AttributeError, "members of system objects cannot be deleted");
    return -1;
  }
  if (IsDunder(name)) return PyObject_GenericSetAttr(self, name, value);
  IDispatch& target = **reinterpret_cast<TPyDispatch*>(self)->Target;
  const DISPID id = IdOfName(target, name);
  // A name the object does not know is refused with AttributeError; no attribute of that name is
  // made on the proxy.
  if (id == DISPID_UNKNOWN) return -1;
  Variant converted;
  if (!ToVariant(value, converted)) return -1;
  PyObject* result = Invoke(target, id, DISPATCH_PROPERTYPUT, {converted}, FromPyUnicode(name));
  if (!result) return -1;
  Py_DECREF(result);
  return 0;
}

// Converts the arguments in order and stops at the first that has no variant form, with the Python
// error set.
bool ArgsOf(PyObject* tuple, std::vector<Variant>& args) {
  const Py_ssize_t count = PyTuple_GET_SIZE(tuple);
  args.resize(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i)
    if (!ToVariant(PyTuple_GET_ITEM(tuple, i), args[static_cast<size_t>(i)])) return false;
  return true;
}

PyObject* DispatchGetItem(PyObject* self, PyObject* key) {
  std::vector<Variant> args;
  // obj[1, 2] arrives as one tuple and becomes two arguments; obj[5] becomes one.
  if (PyTuple_Check(key)) {
    if (!ArgsOf(key, args)) return nullptr;
  } else {
    args.emplace_back();
    if (!ToVariant(key, args[0])) return nullptr;
  }
  // Indexing goes to the default member. Both flags are passed because an object may offer that
  // member as a method or as a property.
  return Invoke(**reinterpret_cast<TPyDispatch*>(self)->Target, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                std::move(args), u"[]");
}

PyObject* DispatchRepr(PyObject*) { return PyUnicode_FromString("<system object>"); }

// Two proxies are equal when they stand for the same host object. Comparing the proxies themselves
// would not do, as each read of a member makes a new one. Order comparisons are left to Python,
// which raises a TypeError.
PyObject* DispatchRichCompare(PyObject* a, PyObject* b, int op) {
  if ((op != Py_EQ && op != Py_NE) || !Py_IS_TYPE(b, gDispatchType)) Py_RETURN_NOTIMPLEMENTED;
  const bool same =
      reinterpret_cast<TPyDispatch*>(a)->Target->get() == reinterpret_cast<TPyDispatch*>(b)->Target->get();
  return PyBool_FromLong(op == Py_EQ ? same : !same);
}

void MethodDealloc(PyObject* self) {
  TPyMethod* method = reinterpret_cast<TPyMethod*>(self);
  delete method->Target;
  Py_XDECREF(method->Name);
  Py_TYPE(self)->tp_free(self);
}

PyObject* MethodCall(PyObject* self, PyObject* args, PyObject* kwargs) {
  TPyMethod* method = reinterpret_cast<TPyMethod*>(self);
  // Only positions and values are handed to Invoke, so a keyword would be lost without a word; it
  // is refused instead.
  if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
    PyErr_SetString(PyExc_TypeError, "members of system objects take no keyword arguments");
    return nullptr;
  }
  std::vector<Variant> values;
  if (!ArgsOf(args, values)) return nullptr;
  // Both flags, so that a property that takes arguments can be written as a call too.
  return Invoke(**method->Target, method->Id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(values),
                FromPyUnicode(method->Name));
}

PyObject* MethodRepr(PyObject* self) {
  return PyUnicode_FromFormat("<system method %U>", reinterpret_cast<TPyMethod*>(self)->Name);
}

// ---- stdout and stderr --------------------------------------------------------------------------------

struct TPyWriter {
  PyObject_HEAD bool Error;
};

// Output is gathered until a newline and sent line by line: "ab\ncd" sends "ab" and keeps "cd" for
// the next write. What is left at the end of the run goes out through FlushLine.
PyObject* WriterWrite(PyObject* self, PyObject* args) {
  PyObject* text = nullptr;
  if (!PyArg_ParseTuple(args, "U", &text)) return nullptr;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (!utf8) return nullptr;
  const bool error = reinterpret_cast<TPyWriter*>(self)->Error;
  TJob* job = tCurrentJob;
  if (!job) {
    // A thread the script started itself: its output has no action to go to.
    return PyLong_FromSsize_t(size);
  }
  std::string& line = error ? job->ErrLine : job->OutLine;
  line.append(utf8, static_cast<size_t>(size));
  size_t start = 0, end;
  while ((end = line.find('\n', start)) != std::string::npos) {
    std::string piece = line.substr(start, end - start);
    // The callback takes lines without their ends, so the carriage return of a CRLF pair goes as
    // well.
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    {
      // The callback may take its time; other scripts can run meanwhile. The buffer stays
      // untouched, as it belongs to this thread alone.
      TGilReleased released;
      job->Send(error, FromUtf8(piece));
    }
    start = end + 1;
  }
  line.erase(0, start);
  return PyLong_FromSsize_t(size);
}

// Does nothing even for print(..., flush=True): an unfinished line stays in the job's buffer until
// its newline or the end of the run.
PyObject* WriterFlush(PyObject*, PyObject*) { Py_RETURN_NONE; }
PyObject* WriterIsatty(PyObject*, PyObject*) { Py_RETURN_FALSE; }

PyMethodDef kWriterMethods[] = {
    {"write", WriterWrite, METH_VARARGS, nullptr},
    {"flush", WriterFlush, METH_NOARGS, nullptr},
    {"isatty", WriterIsatty, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// os._exit ends the whole process, the build with it: scripts get an error instead.
PyObject* BlockedExit(PyObject*, PyObject*) {
  PyErr_SetString(PyExc_RuntimeError,
                  "os._exit() would end the whole build process; it is not available to build scripts");
  return nullptr;
}
// Has static storage because the function object made from it keeps a pointer to it.
PyMethodDef kBlockedExit = {"_exit", BlockedExit, METH_VARARGS, nullptr};

PyTypeObject* MakeType(PyType_Spec& spec) { return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec)); }

// Makes the types, exceptions and writers that all runs share. Called once from Start with the
// interpreter held; false, with the error text filled, when one of the required objects is
// missing.
bool SetUpModule(String& error) {
  static PyType_Slot dispatchSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(DispatchDealloc)},
                                        {Py_tp_getattro, reinterpret_cast<void*>(DispatchGetAttr)},
                                        {Py_tp_setattro, reinterpret_cast<void*>(DispatchSetAttr)},
                                        {Py_mp_subscript, reinterpret_cast<void*>(DispatchGetItem)},
                                        {Py_tp_repr, reinterpret_cast<void*>(DispatchRepr)},
                                        {Py_tp_richcompare, reinterpret_cast<void*>(DispatchRichCompare)},
                                        {0, nullptr}};
  static PyType_Spec dispatchSpec = {"_quillon.Dispatch", sizeof(TPyDispatch), 0, Py_TPFLAGS_DEFAULT, dispatchSlots};
  static PyType_Slot methodSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(MethodDealloc)},
                                      {Py_tp_call, reinterpret_cast<void*>(MethodCall)},
                                      {Py_tp_repr, reinterpret_cast<void*>(MethodRepr)},
                                      {0, nullptr}};
  static PyType_Spec methodSpec = {"_quillon.Method", sizeof(TPyMethod), 0, Py_TPFLAGS_DEFAULT, methodSlots};
  static PyType_Slot writerSlots[] = {{Py_tp_methods, kWriterMethods}, {0, nullptr}};
  static PyType_Spec writerSpec = {"_quillon.Writer", sizeof(TPyWriter), 0, Py_TPFLAGS_DEFAULT, writerSlots};

  gDispatchType = MakeType(dispatchSpec);
  gMethodType = MakeType(methodSpec);
  PyTypeObject* writerType = MakeType(writerSpec);
  // Derived from BaseException so that a script's "except Exception" does not swallow a stop
  // request. No module of this name is registered; scripts reach the type through the global
  // ScriptInterrupted.
  gInterruptedType = PyErr_NewException("_quillon.ScriptInterrupted", PyExc_BaseException, nullptr);
  // An ordinary Exception, so a script can catch a failed member call with "except Exception".
  gDispatchErrorType = PyErr_NewException("_quillon.DispatchError", PyExc_Exception, nullptr);
  PyObject* traceback = PyImport_ImportModule("traceback");
  if (traceback) {
    // Fetched now so that reporting an error later needs no import.
    gFormatException = PyObject_GetAttrString(traceback, "format_exception");
    Py_DECREF(traceback);
  }
  if (!gDispatchType || !gMethodType || !writerType || !gInterruptedType || !gDispatchErrorType || !gFormatException) {
    error = u"The interpreter's support objects could not be made";
    PyErr_Clear();
    return false;
  }
  // The writers are the same for every run; the thread-local job decides where the text goes.
  for (const auto& [name, isError] : {std::pair{"stdout", false}, std::pair{"stderr", true}}) {
    TPyWriter* writer = PyObject_New(TPyWriter, writerType);
    writer->Error = isError;
    PySys_SetObject(name, reinterpret_cast<PyObject*>(writer));
    Py_DECREF(writer);
  }
  if (PyObject* os = PyImport_ImportModule("os")) {
    PyObject* blocked = PyCFunction_New(&kBlockedExit, nullptr);
    // Changes the one os module of the process, so each later "import os" finds the replacement.
    PyObject_SetAttrString(os, "_exit", blocked);
    Py_XDECREF(blocked);
    Py_DECREF(os);
  }
  PyErr_Clear();
  return true;
}

// Runs once, through StartPythonRuntime. On failure gStarted stays false and gStartError says why.
void Start() {
  PyPreConfig preConfig;
  PyPreConfig_InitPythonConfig(&preConfig);
  preConfig.parse_argv = 0;
  const PyStatus preStatus = Py_PreInitialize(&preConfig);
  if (PyStatus_Exception(preStatus)) {
    gStartError = u"The Python interpreter could not start: " +
                  FromUtf8(preStatus.err_msg ? preStatus.err_msg : "unknown reason");
    return;
  }
  // Has to stand between the two steps: pre-initialisation settles which allocators are in use,
  // and after initialisation there would be blocks without the size header that CountedFree reads
  // in front of them.
  InstallPythonMemoryBudget();
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  // The host owns the signals (Ctrl-C stops the build) and the C streams.
  config.install_signal_handlers = 0;
  config.parse_argv = 0;
  config.configure_c_stdio = 0;
  config.buffered_stdio = 0;
#ifdef QL_PYTHON_HOME
  // The standard library of the interpreter the core was built with, not of whichever python3 the
  // search path finds first.
  if (!getenv("PYTHONHOME")) PyConfig_SetBytesString(&config, &config.home, QL_PYTHON_HOME);
#endif
  const PyStatus status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    gStartError =
        u"The Python interpreter could not start: " + FromUtf8(status.err_msg ? status.err_msg : "unknown reason");
    return;
  }
  // The starting thread still holds the interpreter here. It must let go afterwards, or the first
  // worker would wait for it for ever.
  gStarted = SetUpModule(gStartError);
  // The interpreter is taken per call from here on.
  PyEval_SaveThread();
}

// ---- workers ---------------------------------------------------------------------------------------------

// The part of a run that needs the interpreter; runs with the GIL held on a worker.
void FormatErrorText(TJob& job, bool syntaxError);

// The error is put into words with some room past the budget.
void FormatError(TJob& job, bool syntaxError) {
  const TPythonErrorHeadroom headroom;
  FormatErrorText(job, syntaxError);
}

void FormatErrorText(TJob& job, bool syntaxError) {
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  // Takes the error out of the interpreter, leaving none set, and hands over three references that
  // are dropped further down.
  PyErr_Fetch(&type, &value, &trace);
  // The fetched value may still be a bare string or tuple; the attributes read below exist only on
  // a real exception instance.
  PyErr_NormalizeException(&type, &value, &trace);
  // The formatter below gets just the exception, so the traceback has to hang on it.
  if (value && trace) PyException_SetTraceback(value, trace);
  String first, traceText;
  int32_t errorLine = 0, errorColumn = 0;
  // sys.exit raises an ordinary exception that ends up here. Any code counts as a failed run, 0
  // included; sys.exit() without a code shows empty parentheses.
  if (type && PyErr_GivenExceptionMatches(type, PyExc_SystemExit)) {
    PyObject* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
    if (!code) PyErr_Clear();
    first = u"The script called sys.exit(" + (code && code != Py_None ? StrOf(code) : String()) + u"); the run fails";
    Py_XDECREF(code);
  } else if (type && PyErr_GivenExceptionMatches(type, gInterruptedType)) {
    first = u"Script execution interrupted.";
  } else {
    PyObject* name = type ? PyObject_GetAttrString(type, "__name__") : nullptr;
    if (!name) PyErr_Clear();
    first = (name ? StrOf(name) : String(u"Error"));
    Py_XDECREF(name);
    // True only for an error from compiling the script. A SyntaxError raised while it runs, by an
    // eval for instance, takes the other branch and gets a traceback.
    if (syntaxError && value) {
      PyObject* msg = PyObject_GetAttrString(value, "msg");
      PyObject* line = PyObject_GetAttrString(value, "lineno");
      PyObject* column = PyObject_GetAttrString(value, "offset");
      PyErr_Clear();
      // A compile error of another type has none of the three attributes: its str() is used then,
      // and line and column stay 0, meaning not known.
      first += u": " + (msg ? StrOf(msg) : StrOf(value));
      if (line && PyLong_Check(line)) errorLine = static_cast<int32_t>(PyLong_AsLong(line));
      if (column && PyLong_Check(column)) errorColumn = static_cast<int32_t>(PyLong_AsLong(column));
      PyErr_Clear();
      Py_XDECREF(msg);
      Py_XDECREF(line);
      Py_XDECREF(column);
    } else {
      const String text = value ? StrOf(value) : String();
      if (!text.empty()) first += u": " + text;
      // The innermost frame of the script's own text.
      int lastLine = 0;
      for (PyObject* tb = trace; tb && tb != Py_None;
           tb = reinterpret_cast<PyObject*>(reinterpret_cast<PyTracebackObject*>(tb)->tb_next)) {
        PyTracebackObject* frame = reinterpret_cast<PyTracebackObject*>(tb);
        PyCodeObject* code = PyFrame_GetCode(frame->tb_frame);
        if (PyUnicode_CompareWithASCIIString(code->co_filename, "<script>") == 0) lastLine = frame->tb_lineno;
        Py_DECREF(code);
      }
      PyErr_Clear();
      errorLine = lastLine;
      if (gFormatException && value) {
        if (PyObject* lines = PyObject_CallFunctionObjArgs(gFormatException, value, nullptr)) {
          PyObject* empty = PyUnicode_FromString("");
          if (PyObject* joined = PyUnicode_Join(empty, lines)) {
            traceText = StrOf(joined);
            Py_DECREF(joined);
          }
          Py_XDECREF(empty);
          Py_DECREF(lines);
        }
        PyErr_Clear();
      }
    }
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  while (!traceText.empty() && (traceText.back() == u'\n' || traceText.back() == u'\r')) traceText.pop_back();
  // The traceback text is empty for a compile error, an interrupt and sys.exit, so those get no
  // account.
  job.SendError(first, errorLine, errorColumn, traceText);
}

// Sends a last line that had no newline, as after print('x', end=''). The buffer is emptied, so a
// second call sends nothing.
void FlushLine(TJob& job, bool error) {
  std::string& line = error ? job.ErrLine : job.OutLine;
  if (!line.empty()) job.Send(error, FromUtf8(line));
  line.clear();
}

// Each name the text calls that a global-function object knows becomes a global bound to that
// member (the first object that knows it). Python's builtins keep their names, and the constants
// and parameters, set afterwards, win over a member of the same name.
bool AddGlobalMembers(const TJob& job, PyObject* globals) {
  if (job.GlobalMembers.empty()) return true;
  PyObject* builtins = PyEval_GetBuiltins();  // borrowed
  // "def helper(" looks like a call to the scan as well. A member of that name may be bound here,
  // but the script's own def then rebinds the name when it runs.
  for (const std::string& spelled : job.CalledSpellings) {
    if (spelled.starts_with("__")) continue;
    PyObject* name = PyUnicode_FromStringAndSize(spelled.data(), static_cast<Py_ssize_t>(spelled.size()));
    if (!name) return false;
    bool ok = true;
    if (PyDict_Contains(builtins, name) == 0)
      for (const auto& object : job.GlobalMembers) {
        const DISPID id = IdOfName(*object, name);
        if (id == DISPID_UNKNOWN) {
          // The lookup has set AttributeError for this object; it must be gone before the next
          // object is asked.
          PyErr_Clear();
          continue;
        }
        PyObject* method = NewMethod(object, id, name);
        ok = method && PyDict_SetItem(globals, name, method) == 0;
        Py_XDECREF(method);
        break;
      }
    PyErr_Clear();
    Py_DECREF(name);
    if (!ok) return false;
  }
  return true;
}

void RunWithInterpreter(TJob& job) {
  bool ok = false;
  ClearPythonBudgetHit();
  // A new dictionary for each run, so that scripts see none of each other's globals. Imported
  // modules, in contrast, are shared by the whole process.
  PyObject* globals = PyDict_New();
  if (globals) {
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* mainName = PyUnicode_FromString("__main__");
    // Lets blocks under if __name__ == "__main__" run as they do in a script started directly.
    PyDict_SetItemString(globals, "__name__", mainName);
    Py_XDECREF(mainName);
    PyDict_SetItemString(globals, "ScriptInterrupted", gInterruptedType);
    bool filled = AddGlobalMembers(job, globals);
    // Constants go in first and parameters second, so a parameter wins over a constant of the same
    // name.
    for (const auto* list : {&job.Constants, &job.Params})
      for (const auto& [name, value] : *list) {
        PyObject* key = ToPyUnicode(name);
        PyObject* item = FromVariant(value);
        if (!key || !item || PyDict_SetItem(globals, key, item) < 0) filled = false;
        Py_XDECREF(key);
        Py_XDECREF(item);
      }
    if (!filled) {
      FormatError(job, false);
    } else if (PyObject* code = Py_CompileString(job.Text.c_str(), "<script>", Py_file_input)) {
      // The same dictionary serves as globals and locals, so names assigned at the top level are
      // visible inside the script's functions and can be read back as final values.
      PyObject* result = PyEval_EvalCode(code, globals, globals);
      Py_DECREF(code);
      if (result) {
        Py_DECREF(result);
        ok = true;
      } else {
        // Unfinished output goes out first, so that it stands before the error in the log.
        FlushLine(job, false);
        FormatError(job, false);
      }
    } else {
      FormatError(job, true);
    }
    // Read back after a failed run too: the parameters then hold what the script had got to.
    job.FinalValues.resize(job.Params.size());
    for (size_t i = 0; i < job.Params.size(); ++i) {
      PyObject* key = ToPyUnicode(job.Params[i].first);
      PyObject* item = key ? PyDict_GetItemWithError(globals, key) : nullptr;
      // A name the script deleted, or a value without a variant form, falls back to the value the
      // run started with.
      if (!item || !ToVariant(item, job.FinalValues[i])) job.FinalValues[i] = job.Params[i].second;
      PyErr_Clear();
      Py_XDECREF(key);
    }
    // The script's functions refer to this dictionary and it refers to them. Emptying it breaks
    // that cycle, so their objects need not wait for a garbage collection.
    PyDict_Clear(globals);
    Py_DECREF(globals);
  }
  // An interrupt that arrived after the script's end must not hit the worker's next run.
  PyErr_Clear();
  FlushLine(job, false);
  FlushLine(job, true);
  // Reported only for a failed run: a script that caught the MemoryError and went on to its end
  // gets no such line.
  if (!ok && PythonBudgetWasHit())
    job.Send(true, u"The script went past the memory budget of the Python interpreter (" +
                       FromUtf8(std::to_string(PythonMemoryLimit() >> 20)) + u" MB)");
  job.Success = ok;
}

// Waits awake, up to the given time, for a flag another thread sets: a few microseconds on the
// processor alone, then giving way to other threads, which on a loaded machine may be the one that
// sets the flag.
bool SpinFor(const std::atomic<bool>& flag, int microseconds, const std::function<bool()>& stop = nullptr) {
  // Returning false is no failure, just the end of waiting awake: both callers go on to sleep on a
  // condition variable that gives the real answer.
  for (int i = 0; i < 100; ++i) {
    if (flag.load(std::memory_order_acquire)) return true;
    __builtin_ia32_pause();
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  while (!flag.load(std::memory_order_acquire)) {
    if ((stop && stop()) || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

class TWorker;
std::mutex gPoolLock;
std::vector<TWorker*>* gIdleWorkers = new std::vector<TWorker*>();  // kept past exit: workers may still run

// One interpreter thread; lives for the process and is reused by later runs.
class TWorker {
 public:
  // The thread may start before the constructor returns; the members it uses are already built
  // when the body runs.
  TWorker() {
    std::thread([this] { Loop(); }).detach();
  }

  // FJob under the lock is what counts; FPosted only lets a spinning worker notice it without
  // taking the lock. There is one slot, so a job may be posted only to a worker just taken from
  // TakeWorker.
  void Post(const TJobPtr& job) {
    std::lock_guard<std::mutex> guard(FLock);
    FJob = job;
    FPosted.store(true, std::memory_order_release);
    FWake.notify_one();
  }

 private:
  void Loop() {
    // Creates this thread's interpreter state. It is never released: the state is put aside
    // between runs and restored for each, which spares every run making a new one.
    PyGILState_Ensure();
    const unsigned long threadId = PyThread_get_thread_ident();
    PyThreadState* state = PyEval_SaveThread();
    for (;;) {
      TJobPtr job;
      {
        // Scripts of a build come in bursts: the next one mostly follows within microseconds, and
        // finding it awake saves both sides a sleep and a wake-up.
        SpinFor(FPosted, kSpinMicroseconds);
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FJob != nullptr; });
        // The move leaves FJob null, which the wait above needs to block again next time.
        job = std::move(FJob);
        FPosted.store(false, std::memory_order_relaxed);
      }
      {
        std::lock_guard<std::mutex> guard(job->Lock);
        job->ThreadId = threadId;
      }
      // The job's lock is given up before waiting for the interpreter. InterruptLoop takes that
      // lock while it holds the interpreter, so keeping it here could leave both waiting for each
      // other.
      PyEval_RestoreThread(state);
      tCurrentJob = job.get();
      RunWithInterpreter(*job);
      tCurrentJob = nullptr;
      {
        // Still holding the interpreter: an interrupter that has not yet struck sees the run over,
        // and one that has is undone, so that it cannot hit the next run.
        std::lock_guard<std::mutex> guard(job->Lock);
        job->ThreadId = 0;
      }
      PyThreadState_SetAsyncExc(threadId, nullptr);
      state = PyEval_SaveThread();
      {
        // Idle before the caller can see the run over, so that its next script finds this worker
        // rather than starting a thread.
        std::lock_guard<std::mutex> guard(gPoolLock);
        // Another caller may post to this worker from here on. That works because FJob was emptied
        // at the top, so the slot is free while this job is still being closed.
        gIdleWorkers->push_back(this);
      }
      {
        std::lock_guard<std::mutex> guard(job->Lock);
        job->Finished = true;
        job->FinishedFlag.store(true, std::memory_order_release);
        // Wakes all, as both Execute and an InterruptLoop may be waiting for the end.
        job->Done.notify_all();
      }
    }
  }

  static constexpr int kSpinMicroseconds = 200;
  std::mutex FLock;
  std::condition_variable FWake;
  TJobPtr FJob;
  std::atomic<bool> FPosted{false};
};

// Takes the worker that became idle last, which is the likeliest to be still awake. A worker stuck
// in a script that will not stop is not in the list, so a new thread is started once the list is
// empty; threads are never ended.
TWorker* TakeWorker() {
  {
    std::lock_guard<std::mutex> guard(gPoolLock);
    if (!gIdleWorkers->empty()) {
      TWorker* worker = gIdleWorkers->back();
      gIdleWorkers->pop_back();
      return worker;
    }
  }
  return new TWorker();
}

// Raises ScriptInterrupted in the job's thread until the run ends. Runs on a thread of its own,
// since taking the interpreter waits for the script to let go of it, which C code may never do.
void InterruptLoop(const TJobPtr& job) {
  // Strikes again every 50 ms, since a script may catch ScriptInterrupted and carry on.
  for (;;) {
    unsigned long threadId;
    {
      std::lock_guard<std::mutex> guard(job->Lock);
      if (job->Finished) return;
      threadId = job->ThreadId;
    }
    if (threadId != 0) {
      // Interpreter first, job lock second, the same order as in the worker. While the interpreter
      // is held here, the worker cannot pass from this run into the next.
      PyGILState_STATE gil = PyGILState_Ensure();
      {
        std::lock_guard<std::mutex> guard(job->Lock);
        // Still the same run: the worker sets the id under the lock and clears it when done.
        if (!job->Finished && job->ThreadId == threadId) PyThreadState_SetAsyncExc(threadId, gInterruptedType);
      }
      PyGILState_Release(gil);
    }
    std::unique_lock<std::mutex> lock(job->Lock);
    if (job->Done.wait_for(lock, std::chrono::milliseconds(50), [&] { return job->Finished; })) return;
  }
}

// The names the text calls (`name(`), lower-cased; spelled gets each as written, once.
std::unordered_set<std::string> CalledNamesOf(const std::string& text, std::vector<std::string>* spelled = nullptr) {
  std::unordered_set<std::string> written;
  std::unordered_set<std::string> names;
  // Bytes from 0x80 up belong to UTF-8 sequences, so names with letters outside ASCII stay in one
  // piece.
  auto isNameChar = [](unsigned char c) { return c == '_' || c >= 0x80 || std::isalnum(c); };
  size_t i = 0;
  while (i < text.size()) {
    // A name cannot begin with a digit: in "2x(" the 2 is skipped and x is taken as the name.
    if (!isNameChar(static_cast<unsigned char>(text[i])) || std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && isNameChar(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    // "a.Foo (1); b.Bar" yields foo, with Foo as its spelling, and nothing for Bar. Comments and
    // string literals are scanned like code, so a name there counts as well.
    if (j < text.size() && text[j] == '(') {
      std::string name = text.substr(start, i - start);
      // Spellings are told apart by case, the names are not: a text with Foo( and foo( gives two
      // spellings and one name.
      if (spelled && written.insert(name).second) spelled->push_back(name);
      for (char& c : name) c = AsciiLower(c);
      names.insert(std::move(name));
    }
  }
  return names;
}

// ---- the engine --------------------------------------------------------------------------------------------

class TPythonConstants final : public IOVScriptConstantList {
 public:
  HRESULT Add(const String& name, const Variant& value) override {
    // A repeated name is kept twice; the later one wins when the run fills its globals in order.
    FItems.emplace_back(name, value);
    return S_OK;
  }
  std::vector<std::pair<String, Variant>> FItems;
};

class TPythonScriptEngine final : public IOVScriptEngine {
 public:
  HRESULT Execute(const String& text, IOVScriptParamCollection& params, IOVScriptCallback& callback,
                  TScriptTerminateEvent& terminate, bool& success) override;
  IOVScriptConstantList& GetConstantList() override { return FConstants; }
  HRESULT SetLibraryPath(const String& folder) override;

 private:
  // The global-function objects every site announces, made again only after the source changed.
  const std::vector<std::shared_ptr<IDispatch>>& GlobalMembers();

  TPythonConstants FConstants;
  String FLibraryPath;
  std::vector<std::shared_ptr<IDispatch>> FGlobalMembers;
  std::shared_ptr<IScriptGlobalsSource> FGlobalsSource;
  // 0 stands for a source that gives no version; the members are then made again for every run.
  uint64_t FGlobalsVersion = 0;
  bool FHaveGlobals = false;
};

const std::vector<std::shared_ptr<IDispatch>>& TPythonScriptEngine::GlobalMembers() {
  const std::shared_ptr<IScriptGlobalsSource> source = GetScriptGlobalsSource();
  // Read before the classes are listed, so that a change coming in between shows as a new version
  // next time.
  const uint64_t version = source ? source->Version() : 0;
  if (FHaveGlobals && FGlobalsSource == source && version != 0 && FGlobalsVersion == version) return FGlobalMembers;
  FGlobalMembers.clear();
  if (source)
    for (const auto& [name, factory] : source->GlobalWrapperClasses())
      if (std::shared_ptr<IDispatch> instance = factory ? factory() : nullptr)
        FGlobalMembers.push_back(std::move(instance));
  // Kept alive on purpose: a new source can then never turn up at the old one's address and pass
  // for it.
  FGlobalsSource = source;
  FGlobalsVersion = version;
  FHaveGlobals = true;
  return FGlobalMembers;
}

HRESULT TPythonScriptEngine::SetLibraryPath(const String& folder) {
  FLibraryPath = folder;
  if (folder.empty()) return S_OK;
  {
    // Every engine is told the same folder: only a new one costs a trip to the interpreter.
    static std::mutex lock;
    static String last;
    std::lock_guard<std::mutex> guard(lock);
    if (last == folder) return S_OK;
    last = folder;
  }
  // Added once for the process: sys.path is the interpreter's, shared by every script.
  const PyGILState_STATE gil = PyGILState_Ensure();
  PyObject* path = PySys_GetObject("path");  // borrowed
  PyObject* entry = ToPyUnicode(folder);
  if (path && entry && PyList_Check(path)) {
    // -1 means the lookup itself failed; only a clear "not present" adds the folder, so it is not
    // listed twice.
    const int present = PySequence_Contains(path, entry);
    if (present == 0) PyList_Append(path, entry);
  }
  Py_XDECREF(entry);
  PyErr_Clear();
  PyGILState_Release(gil);
  return S_OK;
}

HRESULT TPythonScriptEngine::Execute(const String& text, IOVScriptParamCollection& params, IOVScriptCallback& callback,
                                     TScriptTerminateEvent& terminate, bool& success) {
  success = false;
  if (!gStarted) return E_FAIL;
  auto job = std::make_shared<TJob>();
  job->Text = ToUtf8(text);
  job->CalledNames = CalledNamesOf(job->Text, &job->CalledSpellings);
  job->Constants = FConstants.FItems;
  job->GlobalMembers = GlobalMembers();
  // The collection is meant for one thread at a time, so its content is copied here and the worker
  // never sees it.
  for (int i = 0; i < params.Count(); ++i) job->Params.emplace_back(params.NameAt(i), params.ValueAt(i));
  job->Callback = &callback;

  // Installed before the job is posted. If the event is already set, the watcher runs at once and
  // its interrupter waits until a worker has taken the job.
  terminate.SetWatcher([job] {
    {
      std::lock_guard<std::mutex> guard(job->Lock);
      // Only the first Set starts an interrupter; later ones just wake the waiting caller.
      if (job->Finished || job->Interrupting) {
        job->Done.notify_all();
        return;
      }
      job->Interrupting = true;
      // Notified under the job's lock, after Set has marked the event. The caller therefore cannot
      // check the event, miss the change and then sleep through this wake-up.
      job->Done.notify_all();
    }
    std::thread([job] { InterruptLoop(job); }).detach();
  });
  TakeWorker()->Post(job);

  // Most scripts end within microseconds: waiting a little awake saves the caller a sleep and a
  // wake-up, which on a busy machine cost far more than the script.
  SpinFor(job->FinishedFlag, 200, [&] { return terminate.IsSet(); });
  bool finished;
  {
    std::unique_lock<std::mutex> lock(job->Lock);
    // Ends when the script does or when a stop is asked for. In the second case the script gets
    // the grace period to finish; without a stop request there is no time limit.
    job->Done.wait(lock, [&] { return job->Finished || terminate.IsSet(); });
    if (!job->Finished)
      job->Done.wait_for(lock, std::chrono::milliseconds(kPythonStopGraceMs), [&] { return job->Finished; });
    finished = job->Finished;
    if (!finished) job->Abandoned = true;
  }
  // Called without the job's lock. Set holds the event's lock while the watcher takes the job's,
  // so doing it the other way round here could deadlock.
  terminate.SetWatcher(nullptr);
  if (!finished) {
    // Waits for a callback call under way, then cuts the worker off; the line written next is
    // therefore the last the callback gets from this run. The result is S_OK with success false,
    // and the parameters stay as they were.
    std::lock_guard<std::mutex> guard(job->CallbackLock);
    job->Callback = nullptr;
    callback.WriteErrorLine(u"The script did not stop within " + FromUtf8(std::to_string(kPythonStopGraceMs / 1000)) +
                            u" seconds of the stop request (it does not give up the interpreter); it was left "
                            u"running and its results are dropped");
    return S_OK;
  }
  {
    std::lock_guard<std::mutex> guard(job->CallbackLock);
    job->Callback = nullptr;
  }
  // The worker wrote these before it marked the job finished under the lock, so they can be read
  // here without it. They are copied back for a failed script too.
  for (size_t i = 0; i < job->Params.size() && i < job->FinalValues.size(); ++i)
    params.SetValue(job->Params[i].first, job->FinalValues[i]);
  success = job->Success;
  return S_OK;
}

}  // namespace

bool StartPythonRuntime(String& error) {
  // A failed start is not tried again: later calls return the same error.
  std::call_once(gStartOnce, Start);
  error = gStartError;
  return gStarted;
}

IOVScriptEnginePtr CreatePythonScriptEngine() {
  String error;
  // Throws rather than returning null, so an engine exists only with a started interpreter, which
  // SetLibraryPath counts on.
  if (!StartPythonRuntime(error)) throw EOleSysError(error, E_FAIL);
  return std::make_shared<TPythonScriptEngine>();
}

}  // namespace ql
