// The node classes of the CI-server build context and their loader from the context XML. Each node
// is an automation object: scripts read its members by lower-case name, numbered from 201 in a
// fixed order; collections also answer "count" and item indices (500 + index).
//
// Thread-safety: a tree is loaded on one thread and only read afterwards.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/interfaces/HalyardContext.h"
#include "core/reflection/InterfacedDispatchWrapper.h"

namespace ql {

// The base of every node below the root: it carries the file's minor version to the children it
// creates. Writes from scripts are refused (the inherited InvokePropertyPut).
class TFHalyardContextBase : public TQLInterfacedDispatchWrapper {
 public:
  // Explicit, so a bare minor version is not silently turned into a node. Most node classes
  // inherit this constructor; those with child nodes or a fixed item element write their own.
  explicit TFHalyardContextBase(ContextMinorVersion minorVersion) : FMinorVersion(minorVersion) {}

 protected:
  // Protected, so that a node class with children can pass it to their constructors.
  ContextMinorVersion FMinorVersion;
};

// A leaf with four texts. Scripts number them name 201, firstname 202, surname 203 and fullname
// 204, which is not the order of the getters or of the fields here.
class TQLHalyardContextUser final : public TFHalyardContextBase, public IHalyardContextUser {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetName() const override { return FName; }
  String GetFullname() const override { return FFullname; }
  String GetFirstName() const override { return FFirstName; }
  String GetSurname() const override { return FSurname; }
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  // Must agree with InvokeMethodOrGet on every id. A new name takes the next id after the last,
  // since one put in between shifts the ids behind it.
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FName, FFullname, FFirstName, FSurname;
};

// One file of a change set. It carries its own change set id and version as text, so it can be
// read without going back to the change set that holds it.
class TQLHalyardContextFile final : public TFHalyardContextBase, public IHalyardContextFile {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetAction() const override { return FAction; }
  String GetActionName() const override { return FActionName; }
  String GetChangeSetID() const override { return FChangeSetID; }
  double GetDate() const override { return FDate; }
  String GetFilename() const override { return FFilename; }
  String GetRelativePath() const override { return FRelativePath; }
  String GetRelativePathToFile() const override { return FRelativePathToFile; }
  String GetRepositoryPath() const override { return FRepositoryPath; }
  String GetVersion() const override { return FVersion; }
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FChangeSetID, FFilename, FRelativePath, FRelativePathToFile, FRepositoryPath, FAction, FActionName, FVersion;
  // A date as a day count whose fraction is the time of day: 17:04:10 is 61450 of 86400 seconds,
  // about 0.711. A date without a time reads as midnight, and 0 is the zero date.
  double FDate = 0;
};

// One issue linked to a change set. The params stay one unparsed text, such as "prio=2", so a
// reader has to split them itself.
class TQLHalyardContextIssue final : public TFHalyardContextBase, public IHalyardContextIssue {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetName() const override { return FName; }
  String GetParams() const override { return FParams; }
  String GetURL() const override { return FURL; }
  String GetUserFullname() const override { return FUserFullname; }
  String GetUserName() const override { return FUserName; }
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FURL, FName, FUserName, FUserFullname, FParams;
};

// The repository of a single change set, known by name alone. The build's own repositories, with
// type, branch and URL, are TQLHalyardContextBuildRepo.
class TQLHalyardContextRepository final : public TFHalyardContextBase, public IHalyardContextRepository {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetName() const override { return FName; }
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FName;
};

// Holds two names of one branch: the full one, such as "refs/heads/main", and the one to show,
// such as "main". Neither is derived from the other in the getters.
class TQLHalyardContextBranch final : public TFHalyardContextBase, public IHalyardContextBranch {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetBranchName() const override { return FBranchName; }
  String GetDisplayName() const override { return FDisplayName; }
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FBranchName, FDisplayName;
};

// One repository of the build, reached from the root's repos and not from a change set. The branch
// is again kept twice, for example "/trunk" with the display name "trunk".
class TQLHalyardContextBuildRepo final : public TFHalyardContextBase, public IHalyardContextBuildRepo {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetBranch() const override { return FBranch; }
  String GetBranchDisplayName() const override { return FBranchDisplayName; }
  String GetRepoName() const override { return FRepoName; }
  String GetRepoType() const override { return FRepoType; }
  String GetURL() const override { return FURL; }
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FRepoName, FBranchDisplayName, FBranch, FRepoType, FURL;
};

// One property of the build agent. The name keeps the case of the file; the lookup that ignores
// case belongs to the collection, which indexes a lower-cased copy.
class TQLHalyardContextAgentProperty final : public TFHalyardContextBase, public IHalyardContextAgentProperty {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetPropertyName() const override { return FPropertyName; }
  String GetNamespace() const override { return FNamespace; }
  String GetValue() const override { return FValue; }
  bool GetIsUserSupplied() const override { return FIsUserSupplied; }
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FPropertyName, FNamespace, FValue;
  // Scripts get this as a Boolean variant and not as text.
  bool FIsUserSupplied = false;
};

// One build variable. The exception for a missing name leaves the whole load: the variables before
// the faulty one stay in the list, and those after it are not read.
class TQLHalyardContextVariable final : public TFHalyardContextBase, public IHalyardContextVariable {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetName() const override { return FName; }
  String GetValue() const override { return FValue; }
  // Raises EArgumentOutOfRangeException when the element has no "name" attribute.
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FName, FValue;
};

// A list of nodes of one kind, loaded from the child elements of one name in document order.
// Scripts reach "count" (201) and the items by index: the name "N" is DispID 500 + N.
template <class TItem>
class TFHalyardContextList : public TFHalyardContextBase {
 public:
  // Ids count per object, so 201 is "count" on a list but "id" on a build node.
  static constexpr DISPID kCountID = 201;
  // Leaves 202 to 499 for further named members, as the variables list needs. Name "7" gives 507
  // whether or not there is such an item; the end of the list is checked when the id is invoked,
  // so with two items "2" resolves to 502 and the call then fails.
  static constexpr DISPID kFirstItemID = 500;

  // The element name is kept as a pointer and not copied, so it must outlive the list. The derived
  // lists pass string literals, which do.
  TFHalyardContextList(ContextMinorVersion minorVersion, const char16_t* itemElement)
      : TFHalyardContextBase(minorVersion), FItemElement(itemElement) {}

  // The vector counts in size_t while the native interfaces and the script side use int, hence the
  // cast.
  int Count() const { return static_cast<int>(FItems.size()); }
  // Gives null for an index past the end, so with two items Item(2) is null. Native callers have
  // to test the result before using it.
  std::shared_ptr<TItem> Item(int index) const;
  // Replaces the items by those of the element; false for an empty element.
  bool LoadItems(const TXMLNode& element);

 protected:
  // A negative number is no index: "-1" is an unknown name and not id 499.
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
  // Lets a list index its items; called once per item after it loaded.
  virtual void ItemLoaded(const TItem&, int) {}
  // Script names beyond "count" and indices; -1 when unknown.
  virtual DISPID GetOtherIDOfName(const String&) { return DISPID_UNKNOWN; }
  // Counterpart of GetOtherIDOfName: a list that hands out an id of its own there has to answer it
  // here, as the default yields no result. A list that only maps names to item ids can leave this
  // alone.
  virtual bool InvokeOther(DISPID, Variant&, const std::vector<Variant>&) { return false; }

  // Document order, with equal names kept as separate items. The derived name indexes store
  // positions in this vector, so reordering or removing items would leave those positions wrong.
  std::vector<std::shared_ptr<TItem>> FItems;

 private:
  // Not owned; see the constructor.
  const char16_t* FItemElement;
};

// The pattern of the list classes: the template base brings storage, loading and script access,
// while the interface brings typed access for native code. The methods here only join the two.
class TQLHalyardContextFiles final : public TFHalyardContextList<TQLHalyardContextFile>, public IHalyardContextFiles {
 public:
  explicit TQLHalyardContextFiles(ContextMinorVersion minorVersion) : TFHalyardContextList(minorVersion, u"file") {}
  int GetCount() const override { return Count(); }
  // The shared pointer converts to the interface type and keeps sharing ownership, so a caller may
  // hold the file longer than the list. A null from Item stays null.
  std::shared_ptr<IHalyardContextFile> GetFiles(int index) const override { return Item(index); }
  bool LoadFromElement(const TXMLNode& element) override { return LoadItems(element); }
};

// A change set without issues still answers with a list, whose count is 0.
class TQLHalyardContextIssues final : public TFHalyardContextList<TQLHalyardContextIssue>,
                                      public IHalyardContextIssues {
 public:
  explicit TQLHalyardContextIssues(ContextMinorVersion minorVersion) : TFHalyardContextList(minorVersion, u"issue") {}
  int GetCount() const override { return Count(); }
  std::shared_ptr<IHalyardContextIssue> GetIssues(int index) const override { return Item(index); }
  bool LoadFromElement(const TXMLNode& element) override { return LoadItems(element); }
};

// The node with the most children: two lists and three single nodes. A child that the file leaves
// out is still there with empty fields, so the getters can be chained, as in
// GetUser()->GetFullname().
class TQLHalyardContextChangeSet final : public TFHalyardContextBase, public IHalyardContextChangeSet {
 public:
  // Written out and not inherited, because the child nodes need the same minor version.
  explicit TQLHalyardContextChangeSet(ContextMinorVersion minorVersion);
  String GetComment() const override { return FComment; }
  double GetCreated() const override { return FCreated; }
  String GetRepoChangeSetID() const override { return FRepoChangeSetID; }
  bool GetTriggeredBuild() const override { return FTriggeredBuild; }
  // Returns the child itself and not a copy. The caller shares its ownership, so the child can
  // outlive the change set.
  std::shared_ptr<IHalyardContextFiles> GetFiles() const override { return FFiles; }
  std::shared_ptr<IHalyardContextIssues> GetIssues() const override { return FIssues; }
  std::shared_ptr<IHalyardContextRepository> GetRepository() const override { return FRepository; }
  std::shared_ptr<IHalyardContextBranch> GetBranch() const override { return FBranch; }
  std::shared_ptr<IHalyardContextUser> GetUser() const override { return FUser; }
  // The comment text is also accepted from a misspelt element name that occurs in context files;
  // dropping that spelling would lose those comments.
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FRepoChangeSetID, FComment;
  // A day count like the date of a file; scripts receive it as a date variant.
  double FCreated = 0;
  bool FTriggeredBuild = false;
  // Children are held by their concrete class, which is both the native interface and an
  // automation object. The getters and the script side can thus hand out the same node.
  std::shared_ptr<TQLHalyardContextFiles> FFiles;
  std::shared_ptr<TQLHalyardContextIssues> FIssues;
  std::shared_ptr<TQLHalyardContextRepository> FRepository;
  std::shared_ptr<TQLHalyardContextBranch> FBranch;
  std::shared_ptr<TQLHalyardContextUser> FUser;
};

// Loading goes down from here: each change set reads its own files, issues, repository, branch and
// user.
class TQLHalyardContextChangeSets final : public TFHalyardContextList<TQLHalyardContextChangeSet>,
                                          public IHalyardContextChangeSets {
 public:
  explicit TQLHalyardContextChangeSets(ContextMinorVersion minorVersion)
      : TFHalyardContextList(minorVersion, u"changeset") {}
  int GetCount() const override { return Count(); }
  std::shared_ptr<IHalyardContextChangeSet> GetChangeSets(int index) const override { return Item(index); }
  bool LoadFromElement(const TXMLNode& element) override { return LoadItems(element); }
};

// The project's ID is text, such as "p-17", while the ID of a build is a number.
class TQLHalyardContextProject final : public TFHalyardContextBase, public IHalyardContextProject {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  String GetID() const override { return FID; }
  String GetName() const override { return FName; }
  String GetSlug() const override { return FSlug; }
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FID, FName, FSlug;
};

// The .NET reading of a version, whose third part is the build and fourth the revision. For
// "5.2.7.1234" GetBuild gives 7 here, but 1234 on the Windows node.
class TQLHalyardContextVersionDotNet final : public TFHalyardContextBase, public IHalyardContextVersionDotNet {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  // Takes the four parts together, so a shorter version that follows a longer one leaves no old
  // part behind.
  void Init(int major, int minor, int build, int revision) override;
  int GetMajor() const override { return FMajor; }
  int GetMinor() const override { return FMinor; }
  int GetBuild() const override { return FBuild; }
  int GetRevision() const override { return FRevision; }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  int FMajor = 0, FMinor = 0, FBuild = 0, FRevision = 0;
};

// The Windows reading of the same text, with the release third and the build last: "5.2.7.1234"
// has release 7 and build 1234.
class TQLHalyardContextVersionWindows final : public TFHalyardContextBase, public IHalyardContextVersionWindows {
 public:
  using TFHalyardContextBase::TFHalyardContextBase;
  // All four parameters are int, so swapping release and build would compile without a word. The
  // order is that of the text.
  void Init(int major, int minor, int release, int build) override;
  int GetMajor() const override { return FMajor; }
  int GetMinor() const override { return FMinor; }
  int GetRelease() const override { return FRelease; }
  int GetBuild() const override { return FBuild; }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  int FMajor = 0, FMinor = 0, FRelease = 0, FBuild = 0;
};

// Shows one version text through two child nodes that hold the same four numbers under different
// names. It has no LoadFromElement; SetVersionString is the way in.
class TQLHalyardContextVersion final : public TFHalyardContextBase, public IHalyardContextVersion {
 public:
  explicit TQLHalyardContextVersion(ContextMinorVersion minorVersion);
  // "a.b.c.d", missing parts 0; a part that is no number reads 0; more than four parts read all 0.
  void SetVersionString(const String& version) override;
  std::shared_ptr<IHalyardContextVersionDotNet> GetDotNet() const override { return FDotNet; }
  std::shared_ptr<IHalyardContextVersionWindows> GetWindows() const override { return FWindows; }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  // Both nodes have to be set from the same text, or the two readings would disagree.
  std::shared_ptr<TQLHalyardContextVersionDotNet> FDotNet;
  std::shared_ptr<TQLHalyardContextVersionWindows> FWindows;
};

// Scripts know twelve members, from id (201) to version (212). Their names include "elasped",
// "hasnewchnages" and "worlspacepath"; scripts bind to exactly these spellings, so changing one
// breaks the scripts that use it.
class TQLHalyardContextBuild final : public TFHalyardContextBase, public IHalyardContextBuild {
 public:
  // Makes the child nodes, so that change sets, project and version can be read before any load.
  explicit TQLHalyardContextBuild(ContextMinorVersion minorVersion);
  int GetBuildNumber() const override { return FBuildNumber; }
  int GetElasped() const override { return FElapsed; }
  bool GetHasNewChanges() const override { return FHasNewChanges; }
  int GetID() const override { return FID; }
  String GetPriority() const override { return FPriority; }
  double GetStartedAt() const override { return FStartedAt; }
  int GetTimeOnQueue() const override { return FTimeOnQueue; }
  String GetStartedBy() const override { return FStartedBy; }
  String GetWorkspacePath() const override { return FWorkspacePath; }
  std::shared_ptr<IHalyardContextChangeSets> GetChangesSet() const override { return FChangeSets; }
  std::shared_ptr<IHalyardContextProject> GetProject() const override { return FProject; }
  std::shared_ptr<IHalyardContextVersion> GetVersion() const override { return FVersion; }
  // The fields are filled in turn, and a start date that is present but does not read raises
  // EConvertError. What was read earlier, such as the ID, then keeps its new value.
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  // These zeros hold until a load. After one, an ID that does not read, or a build number that is
  // absent, is -1, while an elapsed time that does not read is 0.
  int FID = 0, FBuildNumber = 0, FElapsed = 0, FTimeOnQueue = 0;
  // A text such as "yes" does not count as true and gives false.
  bool FHasNewChanges = false;
  String FPriority, FStartedBy, FWorkspacePath;
  // Stays the zero date when the element is missing or empty.
  double FStartedAt = 0;
  std::shared_ptr<TQLHalyardContextChangeSets> FChangeSets;
  std::shared_ptr<TQLHalyardContextProject> FProject;
  std::shared_ptr<TQLHalyardContextVersion> FVersion;
};

class TQLHalyardContextBuildRepos final : public TFHalyardContextList<TQLHalyardContextBuildRepo>,
                                          public IHalyardContextBuildRepos {
 public:
  explicit TQLHalyardContextBuildRepos(ContextMinorVersion minorVersion)
      : TFHalyardContextList(minorVersion, u"build-repository") {}
  int GetCount() const override { return Count(); }
  std::shared_ptr<IHalyardContextBuildRepo> GetRepo(int index) const override { return Item(index); }
  bool LoadFromElement(const TXMLNode& element) override { return LoadItems(element); }
};

// Scripts also reach a property by its name, without case.
class TQLHalyardContextAgentProperties final : public TFHalyardContextList<TQLHalyardContextAgentProperty>,
                                               public IHalyardContextAgentProperties {
 public:
  explicit TQLHalyardContextAgentProperties(ContextMinorVersion minorVersion)
      : TFHalyardContextList(minorVersion, u"agent-property") {}
  int GetCount() const override { return Count(); }
  std::shared_ptr<IHalyardContextAgentProperty> GetAgentProperty(int index) const override { return Item(index); }
  // Not a plain forward to LoadItems: that replaces the items, so the name index has to start anew
  // with them, or old names would lead to positions in the new list.
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  // Runs in document order, so a later property of the same name overwrites the earlier position.
  void ItemLoaded(const TQLHalyardContextAgentProperty& item, int index) override;
  // Answers with the id of an item, which is why InvokeOther needs no override: "cpu.count" at
  // position 1 becomes 501. A property named "count" or "3" is reachable by index only, because
  // the list takes such names first.
  DISPID GetOtherIDOfName(const String& name) override;

 private:
  std::map<String, int> FNameIndex;  // lower-cased name -> position of its last item
};

// Scripts also call "getvariablebyname" (202) with one argument.
class TQLHalyardContextVariables final : public TFHalyardContextList<TQLHalyardContextVariable>,
                                         public IHalyardContextVariables {
 public:
  // The next id after "count" and below the item ids, so it cannot collide with either.
  static constexpr DISPID kGetVariableByNameID = 202;

  explicit TQLHalyardContextVariables(ContextMinorVersion minorVersion)
      : TFHalyardContextList(minorVersion, u"variable") {}
  int GetCount() const override { return Count(); }
  std::shared_ptr<IHalyardContextVariable> GetVariable(int index) const override { return Item(index); }
  // Ignores case and gives null for an unknown name. Of several variables with equal names the
  // last one wins; the earlier ones are reachable by index.
  std::shared_ptr<IHalyardContextVariable> GetVariableByName(const String& name) const override;
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  void ItemLoaded(const TQLHalyardContextVariable& item, int index) override;
  DISPID GetOtherIDOfName(const String& name) override;
  // Serves getvariablebyname. A call without the argument fails, but an unknown name is no error:
  // the result is a dispatch variant that holds null.
  bool InvokeOther(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::map<String, int> FNameIndex;  // lower-cased name -> position of its last item
};

// The root: the script global "Halyard".
class TQLHalyardContext final : public TQLInterfacedDispatchWrapper,
                                public IHalyardContext,
                                public IHalyardContextPrivate {
 public:
  // Takes no minor version, as that is known only once a file is read. The child nodes exist from
  // here on, with empty lists and fields.
  TQLHalyardContext();

  // Has to be read beside the load result: a file of another major version loads with true and
  // leaves its message here.
  String GetErrors() const override { return FErrors; }
  std::shared_ptr<IHalyardContextBuild> GetBuild() const override { return FBuild; }
  std::shared_ptr<IHalyardContextBuildRepos> GetRepos() const override { return FRepos; }
  std::shared_ptr<IHalyardContextAgentProperties> GetAgentProperties() const override { return FAgentProperties; }
  // Derived from the file name, so it is true once a context file was accepted. A refused major
  // version makes it false; a file that cannot be read leaves it as it was.
  bool GetIsRunningUnderHalyard() const override { return !FFilename.empty(); }
  std::shared_ptr<IHalyardContextVariables> GetVariables() const override { return FVariables; }
  bool GetAutoLoadVariables() const override { return FAutoLoadVariables; }
  // False for a missing, empty or malformed file and for a foreign root element, with the tree
  // left as it was. True with a text in GetErrors when the major version is not "2"; nothing below
  // the root is read then.
  bool LoadFromFile(const String& fileName) override;
  // A null node gives false. An exception from a nested element passes through, and what was
  // loaded before it stays.
  bool LoadFromElement(const TXMLNode& element) override;

 protected:
  // Knows build (201), repos (202), agentproperties (203) and isrunningunderhalyard (204).
  // "variables" is deliberately an unknown name: the variables are for native code.
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FFilename;
  String FErrors;
  std::shared_ptr<TQLHalyardContextBuild> FBuild;
  std::shared_ptr<TQLHalyardContextBuildRepos> FRepos;
  std::shared_ptr<TQLHalyardContextAgentProperties> FAgentProperties;
  std::shared_ptr<TQLHalyardContextVariables> FVariables;
  // Comes from the autoLoadVariables attribute of the variables element; a value that does not
  // read as a Boolean, such as "maybe", gives false.
  bool FAutoLoadVariables = false;
};

// "v" + the attribute's text names the member; empty or absent is v0. A text that names no
// member is read as the newest one: such a file comes from a newer server, and no node reads the
// minor version yet.
ContextMinorVersion ContextMinorVersionFromText(const String& text);

}  // namespace ql
