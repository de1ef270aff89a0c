// All the interfaces that several subsystems share, for the headers that still take them whole:
// each subsystem's piece is a header of its own beside this one (Actions.h, Targets.h,
// Stepping.h, ...), and a new include names the piece it uses.
#pragma once

#include "core/interfaces/HalyardContext.h"
#include "core/foundation/Crypto.h"
#include "core/serialization/Common.h"
#include "core/interfaces/Variables.h"
#include "core/interfaces/ProjectObjects.h"
#include "core/interfaces/ActionInternal.h"

#include "core/interfaces/Forward.h"
#include "core/interfaces/TargetParams.h"
#include "core/interfaces/TriggerFiles.h"
#include "core/interfaces/Validation.h"
#include "core/interfaces/Actions.h"
#include "core/interfaces/Targets.h"
#include "core/interfaces/Debugging.h"
#include "core/interfaces/Project.h"
#include "core/interfaces/Application.h"
#include "core/interfaces/Stepping.h"
