// The application instance: a loaded project with its log archive and message channels, and the
// factory of new instances.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/Text.h"
#include "core/appservices/Types.h"
#include "core/interfaces/Forward.h"

namespace ql {

class IVariableNameSpace;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;
class IMessageChannel;
using IMessageChannelPtr = std::shared_ptr<IMessageChannel>;

// How LoadProject treats the project's log.
enum TProjectLogMode : uint8_t { DontLoad, Load, UseTemp, UseConfig };
// TExportFormat and TQLLogExportOptions: core/appservices/Types.h.
// Percent done while a log archive opens.
using TDBProgressCallback = std::function<void(int percent)>;

// One application instance: a loaded project with its log archive and message channels. Built
// with the application services; actions reach it through their run-time context and validation.
class IQLApplicationInstance {
 public:
  virtual ~IQLApplicationInstance() = default;
  // False when the file cannot be loaded. With a parent and hookNamespace the instance's
  // namespace hangs under the parent's.
  virtual bool LoadProject(const String& fileName, TProjectLogMode logMode, const IQLApplicationInstancePtr& parent,
                           bool hookNamespace, const TDBProgressCallback& progress) = 0;
  virtual void CloseProject() = 0;
  virtual IQLProjectPtr GetProject() const = 0;
  virtual String GetProjectFileName() const = 0;
  virtual IVariableNameSpacePtr GetVariableNameSpace() const = 0;
  virtual IMessageChannelPtr GetActionMessageChannel() const = 0;
  virtual IMessageChannelPtr GetVariableMessageChannel() const = 0;
  virtual std::shared_ptr<IQLLogReceiver> GetLogReceiver() const = 0;
  virtual bool GetDisableSaveLogtoArchive() const = 0;
  virtual String GetEntryActionListID() const = 0;
  virtual void SetEntryActionListID(const String& value) = 0;
  virtual bool GetIsInteractive() const = 0;
  virtual void SetIsInteractive(bool value) = 0;
  virtual IQLApplicationInstancePtr GetParent() const = 0;
  virtual void SetParentApplication(const IQLApplicationInstancePtr& parent, bool hookNamespace) = 0;
  virtual void ResetNonProxyVariables() = 0;
  virtual void SetModified(bool value) = 0;
  virtual bool ExportCurrentLog(const std::shared_ptr<IStringExpand>& expander, const String& fileName,
                                TExportFormat format, const String& htmlStyle, const String& htmlTheme,
                                TQLLogExportOptions options, const String& otherXMLParams, const String& templateFile,
                                const String& sourceID, bool waitForCompletion) = 0;
  virtual bool ExportTargetLog(const std::shared_ptr<IStringExpand>& expander, const String& targetID,
                               const String& fileName, TExportFormat format, const String& htmlStyle,
                               const String& htmlTheme, TQLLogExportOptions options, const String& otherXMLParams,
                               const String& templateFile, const String& sourceID) = 0;
  virtual bool ExportActionLog(const std::shared_ptr<IStringExpand>& expander, const String& actionID, bool recursive,
                               const String& fileName, TExportFormat format, const String& htmlStyle,
                               const String& htmlTheme, TQLLogExportOptions options, const String& otherXMLParams,
                               const String& templateFile, const String& sourceID) = 0;
};

// A new instance; useLogFile asks for a log archive of each build. Made by the start-up layer
// (core/startup/Application.cpp), reached from below through this declaration.
IQLApplicationInstancePtr NewApplicationInstance(bool useLogFile);

}  // namespace ql
