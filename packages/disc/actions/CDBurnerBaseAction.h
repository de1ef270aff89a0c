// The base of every disc action: the burner alias resolved to one recorder for the length of a
// run, the shared steps of the writing actions (the writer's checks, the write with progress and
// abort, the eject), the collection of files from a list or a file set, and the one lock id that
// keeps disc actions from running at the same time.
#pragma once

#include <atomic>

#include "core/actions/Base.h"
#include "packages/disc/image/IMAPI2Utils.h"
#include "packages/disc/media/DiscMedia.h"

namespace ql::discpack {

// The lock id every disc action answers.
inline constexpr const Char* kDiscLockID = u"VadudUZIziruv";
inline constexpr const Char* kBurnerNotSelected = u"A CD/DVD Burner has not been selected";
inline constexpr const Char* kBurnerHelp = u"CDBurner=The alias of the CD/DVD Burner, see the CD/DVD Burner options";

class TQLCDBurnerBaseAction : public TQLAction {
  QL_CLASS(TQLCDBurnerBaseAction)

 public:
  TQLCDBurnerBaseAction();

  String GetObjectLockID() const override { return kDiscLockID; }
  // The alias is chosen on the pages, never typed.
  void GetReadOnlyProperties(TStringList& props) override;

  virtual bool InitBurner();
  virtual bool UseDrive() const { return true; }
  virtual bool DoAction() = 0;
  // Hooks nothing raises.
  virtual void DoOnFileAdded(TObject*, const String&, bool& skip) { skip = false; }
  virtual void DoOnWriteDone(TObject*, bool) {}
  virtual void DoOnEraseDone(TObject*, bool) {}
  virtual void DoOnVerifyDone(TObject*, bool, bool) {}

  void DoneWithBurner() { FCurrentRecorder.reset(); }
  const media::IDiscRecorderPtr& CurrentRecorder() const { return FCurrentRecorder; }

  TStringList& GetFileListStr() { return FFileListStr; }
  void SetFileListStr(const TStringList& value) { FFileListStr.Assign(value); }
  bool GetCloseDisc() const { return FCloseDisc; }
  void SetCloseDisc(bool value) { FCloseDisc = value; }
  bool GetTestWrite() const { return FTestWrite; }
  void SetTestWrite(bool value) { FTestWrite = value; }
  bool GetJolietFS() const { return FJolietFS; }
  void SetJolietFS(bool value) { FJolietFS = value; }
  bool GetUDFFS() const { return FUDFFS; }
  void SetUDFFS(bool value) { FUDFFS = value; }
  bool GetEjectAfter() const { return FEjectAfter; }
  void SetEjectAfter(bool value) { FEjectAfter = value; }
  String GetCDBurner() const { return FCDBurner; }
  void SetCDBurner(const String& value) { FCDBurner = value; }

  // The drive address and product id of a recorder description: "D:\ PRODUCT", or the Linux
  // form "/dev/sr0 PRODUCT" or "stdio:/path/file PRODUCT". False for any other text.
  static bool SplitBurnerDescription(const String& description, String& drive, String& productId);
  // The log text of a disc layer error: the recorder code's text, or the layer's own message.
  static String DiscErrorText(const EOleSysError& e);

 protected:
  bool Execute() override;
  // Adds the validation error of an empty alias; false then.
  bool ValidateBurner(const std::shared_ptr<IQLActionValidationError>& error);

  // The files of a run: the file set's paths and its base folder, or the lines of the list.
  bool CollectFiles(bool useFileSet, const String& fileSetName, TStringList& files, String& baseDir);
  // The report of an image builder's exception.
  void ReportImageException(const std::exception& e);

  // The writer's checks before a write: recorder and medium supported, the verification level.
  bool PrepareWriter(TIMAPI2BurnVerificationLevel level);
  // The write of a stream with progress and abort, then the eject; the run's result.
  bool BurnStream(media::IImageStream& stream, bool testWrite, bool closeDisc, bool ejectAfter,
                  TIMAPI2BurnVerificationLevel level);
  void WriteUpdate(const media::TWriteUpdate& update);
  // The framework's termination, then the abort flag and its message on the first call.
  void TerminateWithAbort();
  void EjectAfterWrite();

  TStringList FFileListStr;
  bool FCloseDisc = false;
  bool FTestWrite = false;
  bool FJolietFS = true;
  bool FUDFFS = false;
  bool FEjectAfter = false;
  String FCDBurner;

  std::atomic<bool> FAbort{false};
  int FLastWriteAction = 7;

 private:
  media::IDiscRecorderPtr FCurrentRecorder;
};

}  // namespace ql::discpack
