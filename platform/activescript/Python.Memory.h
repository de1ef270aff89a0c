// The memory budget of the Python interpreter, for the Python host (Python.cpp) alone: what the
// interpreter holds is counted below its allocators, so that one script cannot take the machine's
// memory and the build with it. SetPythonMemoryLimit (Python.h) sets the budget.
#pragma once

#include <cstddef>

namespace ql {

// Puts the counting allocators below the interpreter's. Called between its pre-initialisation and
// its initialisation, so that every block it frees went through them.
void InstallPythonMemoryBudget();

// Whether a request was refused since the last clearing; one script runs at a time, so the run
// that clears it first is the one that hit the budget.
void ClearPythonBudgetHit();
bool PythonBudgetWasHit();

size_t PythonMemoryLimit();

// While one lives, the budget has room for putting a failed script's error into words: what
// filled the memory is still held then.
class TPythonErrorHeadroom {
 public:
  TPythonErrorHeadroom();
  ~TPythonErrorHeadroom();
  TPythonErrorHeadroom(const TPythonErrorHeadroom&) = delete;
  TPythonErrorHeadroom& operator=(const TPythonErrorHeadroom&) = delete;
};

}  // namespace ql
