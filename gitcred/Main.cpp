// qlgitcred: git's credential helper answering from the encrypted details in the environment.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "gitcred/Application.h"

int main(int argc, char** argv) {
  try {
    std::vector<ql::String> arguments;
    // Starts at 1 to leave out the program name; inside the try, so that a failing conversion is
    // reported too.
    for (int i = 1; i < argc; ++i) arguments.push_back(ql::FromUtf8(argv[i]));
    return ql::gitcred::TApplication::Run(arguments);
  } catch (const ql::Exception& e) {
    fprintf(stderr, "%s: %s\n", e.ClassName(), ql::ToUtf8(e.Message()).c_str());
  } catch (const std::exception& e) {
    fprintf(stderr, "Exception: %s\n", e.what());
  }
  // Reached only through the handlers, for what Run does not catch, such as an exception while
  // parsing.
  return ql::gitcred::kExitFailed;
}
