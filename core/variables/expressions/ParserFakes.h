// A small object model for exercising the parser without the descriptor modules:
// variables, namespaces and root objects with properties and functions, and a resolver that looks
// names up in the order the real one does. Used by the parser tests and the fuzz target.
#pragma once

#include <map>
#include <vector>

#include "core/variables/Variable.h"
#include "core/variables/expressions/Interfaces.h"

namespace ql::fakes {

// A real variable with just a name and a scope.
inline IVariablePtr Variable(const String& name, TVariableScope scope) {
  auto v = std::make_shared<TVariable>();
  v->SetName(name);
  v->SetVariableScope(scope);
  return v;
}

// A descriptor with named members; a function when `function` is set.
class Descriptor : public virtual IDescriptor {
 public:
  explicit Descriptor(String name) : name_(std::move(name)) {}
  String GetDescription() const override { return String(); }
  String GetObjectTypeName() const override { return u"object"; }
  String GetReturnTypeName() const override { return u"object"; }
  // Names come out in the map's sorted key order, not in the order they were added.
  std::vector<String> GetMemberNames() const override {
    std::vector<String> names;
    for (const auto& m : members_) names.push_back(m.first);
    return names;
  }
  bool HasMember(StringView value) const override { return members_.count(String(value)) > 0; }
  TTypedValue GetValue() const override { return TTypedValue::OfString(name_); }
  String ToString() const override { return name_; }
  // On a miss `descriptor` is left as it was. Model::Resolve depends on that, since it passes the
  // same reference through several lookups before giving up.
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override {
    auto it = members_.find(String(name));
    if (it == members_.end()) return false;
    descriptor = it->second;
    return true;
  }
  void Add(const String& name, IDescriptorPtr member) { members_[name] = std::move(member); }

 private:
  String name_;
  std::map<String, IDescriptorPtr> members_;
};

// The dynamic type is what marks a function: Model::Member casts to IFunctionDescriptor to choose
// between the FunctionExpression and ObjectProperty hints.
class FunctionDescriptor final : public Descriptor, public IFunctionDescriptor {
 public:
  using Descriptor::Descriptor;
  void SetParameters(const std::vector<String>& params) override { params_ = params; }

 private:
  std::vector<String> params_;
};

class VariableDescriptor final : public Descriptor, public IVariableDescriptor {
 public:
  // The base is initialised before variable_, so the name is read before the pointer is moved
  // from. `variable` must not be null.
  explicit VariableDescriptor(IVariablePtr variable)
      : Descriptor(variable->GetName()), variable_(std::move(variable)) {}
  IVariablePtr Variable() const override { return variable_; }
  bool GetUseDefault() const override { return useDefault_; }
  void SetUseDefault(bool value) override { useDefault_ = value; }

 private:
  IVariablePtr variable_;
  // Starts false, so a test that reads true knows the flag was set after the lookup.
  bool useDefault_ = false;
};

// Namespaces hold variables; names are matched with case.
class Model final : public IObjectTypeResolver {
 public:
  using Hint = TQuillsightASTNodeType;

  // The whole name is one key, so "A.B.C" is a single entry and not a path. Adding a name again
  // replaces its variable.
  void AddVariable(const String& name, TVariableScope scope = vtProject) { globals_[name] = Variable(name, scope); }
  // The subscript creates the namespace on first use, so no AddNamespace call has to come first.
  void AddNamespaceVariable(const String& ns, const String& name, TVariableScope scope = vtLocal) {
    namespaces_[ns][name] = Variable(name, scope);
  }
  void AddNamespace(const String& ns) { namespaces_[ns]; }
  // The returned descriptor is the one held under root_, so members added to it afterwards can be
  // resolved.
  std::shared_ptr<Descriptor> AddObject(const String& name) {
    auto d = std::make_shared<Descriptor>(name);
    root_.Add(name, d);
    return d;
  }

  // `hint` goes in as the expected kind and comes out as the kind found. The expected kind is
  // tried first, then members of the last result, objects, namespaces and variables. With hint
  // ObjectName, "Foo" fails as object and namespace, is found as a variable, and the hint becomes
  // VariableName. When nothing matches, hint and descriptor are unchanged.
  bool Resolve(StringView value, StringView, const IVariableAntiRecursionPtr&, Hint& hint,
               IDescriptorPtr& descriptor) override {
    ++calls;
    switch (hint) {
      case Hint::ObjectName:
        if (Object(value, hint, descriptor)) return true;
        break;
      case Hint::ObjectProperty:
        if (Member(value, hint, descriptor)) return true;
        break;
      case Hint::VariableNamespace:
        if (Namespace(value, descriptor)) return true;
        break;
      case Hint::VariableName:
        if (Var(value, descriptor)) return true;
        break;
      default: break;
    }
    if (prev_ && Member(value, hint, descriptor)) return true;
    if (hint != Hint::ObjectName && Object(value, hint, descriptor)) return true;
    if (hint != Hint::VariableNamespace && Namespace(value, descriptor)) {
      hint = Hint::VariableNamespace;
      return true;
    }
    // Namespace has already run and missed by now, which cleared resolvedNs_, so this search is in
    // globals_. A namespace's variable is found only when the caller passes the VariableName hint.
    if (hint != Hint::VariableName && Var(value, descriptor)) {
      hint = Hint::VariableName;
      return true;
    }
    return false;
  }
  void Reset() override {
    resolvedNs_ = nullptr;
    prev_.reset();
  }
  void SetVariableNameSpace(const IVariableNameSpacePtr&) override {}
  // Saves the context and clears it, so names of a nested reference are not taken for members of
  // the outer object. PopState brings the outer context back.
  void PushState() override {
    stack_.push_back({resolvedNs_, prev_});
    Reset();
  }
  void PopState() override {
    // A pop without a matching push keeps the current context.
    if (stack_.empty()) return;
    resolvedNs_ = stack_.back().first;
    prev_ = stack_.back().second;
    stack_.pop_back();
  }

  int calls = 0;

 private:
  using Vars = std::map<String, IVariablePtr>;
  bool Object(StringView v, Hint& hint, IDescriptorPtr& d) {
    if (!root_.TryGetMember(v, d)) return false;
    prev_ = d;
    hint = Hint::ObjectName;
    return true;
  }
  bool Member(StringView v, Hint& hint, IDescriptorPtr& d) {
    if (!prev_ || !prev_->TryGetMember(v, d)) return false;
    // Moving prev_ forward is what lets a chain such as Obj, Sub, Fn resolve step by step, each
    // name within the one before.
    prev_ = d;
    hint = std::dynamic_pointer_cast<IFunctionDescriptor>(d) ? Hint::FunctionExpression : Hint::ObjectProperty;
    return true;
  }
  bool Namespace(StringView v, IDescriptorPtr& d) {
    auto it = namespaces_.find(String(v));
    // A miss clears the namespace chosen earlier. The stored pointer stays valid when more
    // namespaces are added, because std::map does not move its elements.
    resolvedNs_ = it == namespaces_.end() ? nullptr : &it->second;
    if (!resolvedNs_) return false;
    d = std::make_shared<Descriptor>(String(v));
    return true;
  }
  bool Var(StringView v, IDescriptorPtr& d) {
    const Vars& vars = resolvedNs_ ? *resolvedNs_ : globals_;
    auto it = vars.find(String(v));
    if (it == vars.end()) return false;
    // A new descriptor for each lookup keeps SetUseDefault on one reference from showing up in
    // another reference to the same variable.
    d = std::make_shared<VariableDescriptor>(it->second);
    prev_ = d;
    return true;
  }

  Descriptor root_{u"root"};
  Vars globals_;
  std::map<String, Vars> namespaces_;
  // Null means that no namespace is chosen and Var searches globals_.
  Vars* resolvedNs_ = nullptr;
  IDescriptorPtr prev_;
  std::vector<std::pair<Vars*, IDescriptorPtr>> stack_;
};

// The model the tests and the fuzz target share.
inline std::shared_ptr<Model> StandardModel() {
  auto m = std::make_shared<Model>();
  m->AddVariable(u"Foo");
  m->AddVariable(u"X");
  m->AddVariable(u"A.B.C");
  m->AddVariable(u"ProgramFiles(x86)", vtEnvironment);
  m->AddNamespace(u"Local");
  m->AddNamespaceVariable(u"Local", u"Bar");
  // Env exists only through this call, whereas Local was also added by name above.
  m->AddNamespaceVariable(u"Env", u"PATH", vtEnvironment);
  auto obj = m->AddObject(u"Obj");
  obj->Add(u"Prop", std::make_shared<Descriptor>(u"Prop"));
  obj->Add(u"Fn", std::make_shared<FunctionDescriptor>(u"Fn"));
  auto sub = std::make_shared<Descriptor>(u"Sub");
  sub->Add(u"Fn", std::make_shared<FunctionDescriptor>(u"Fn"));
  obj->Add(u"Sub", sub);
  return m;
}

}  // namespace ql::fakes
