// The burner option page: alias names mapped to recorder descriptions (machine INI, section
// "CDBurning"), the default size limit of new image actions, and the helpers the disc actions and
// pages share around them.
#pragma once

#include "core/appservices/options/Options.h"
#include "platform/rtl/Classes.h"

namespace ql {
class TComboBox;
}

namespace ql::forms {
class TFileSelectionList;
}

namespace ql::discpack {

// {371BB058-FBB2-4BBC-B193-804809BEABAD}
class IQLCDOptions {
 public:
  virtual ~IQLCDOptions() = default;
  virtual TQLOptionsObject* GetImplementation() = 0;
  virtual const TStringList& GetBurnerAliases() const = 0;
  virtual const TStringList& GetBurnerList() const = 0;
  // The list setters copy the list and always mark the page modified.
  virtual void SetBurnerAliases(const TStringList& value) = 0;
  virtual void SetBurnerList(const TStringList& value) = 0;
  virtual bool GetCaptureAllDebugMsgs() const = 0;
  virtual void SetCaptureAllDebugMsgs(bool value) = 0;
  virtual int GetDefaultMaxImageSize() const = 0;
  virtual void SetDefaultMaxImageSize(int value) = 0;
};
using IQLCDOptionsPtr = std::shared_ptr<IQLCDOptions>;

// Thread-safety: none; the options service owns the object.
class TQLCDOptions final : public TQLOptionsObject, public IQLCDOptions {
  QL_CLASS(TQLCDOptions)

 public:
  static String GetName() { return u"CD/DVD Burning"; }
  static String GetCategory() { return u"Other"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"CDBurning"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  TQLOptionsObject* GetImplementation() override { return this; }
  const TStringList& GetBurnerAliases() const override { return FBurnerAliases; }
  const TStringList& GetBurnerList() const override { return FBurnerList; }
  void SetBurnerAliases(const TStringList& value) override;
  void SetBurnerList(const TStringList& value) override;
  bool GetCaptureAllDebugMsgs() const override { return FCaptureAllDebugMsgs; }
  void SetCaptureAllDebugMsgs(bool value) override { Change(FCaptureAllDebugMsgs, value); }
  int GetDefaultMaxImageSize() const override { return FDefaultMaxImageSize; }
  void SetDefaultMaxImageSize(int value) override { Change(FDefaultMaxImageSize, value); }

 private:
  TStringList FBurnerAliases, FBurnerList;
  bool FCaptureAllDebugMsgs = false;
  int FDefaultMaxImageSize = 640;
};

// The registered burner options, or nullptr.
IQLCDOptionsPtr CDOptions();
void RegisterOptions();
// The initial size limit of new image actions: the options' default, else 640.
int DefaultMaxImageSize();

// The recorder description of an alias (case ignored, the first match wins), or an error text
// beginning "ERROR!".
String AliasToBurner(const String& alias);

void PopulateCmbWithBurnerAliases(TComboBox& combo);
// One line per selection: its text, " -> ", its destination.
void DisplayFileSelections(TStringList& lines, const forms::TFileSelectionList& selections);

// Path helpers on '\'-separated paths.
String RemoveParentDirectory(const String& parent, const String& path);
void ExtractParentPath(String& path, String& lastPart);
void ExtractFirstPath(String& path, String& firstPart);

}  // namespace ql::discpack
