// Child processes for tests that run several copies of the program: this test binary started again
// with other arguments and environment. Standard types only.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kavot_test {

struct Child {
    int pid = -1;
    std::string outputFile;  // standard output and error of the child
};

// Starts this executable again with args, adding env (NAME, value) to the environment.
Child SpawnSelf(const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env,
                const std::string& outputFile);
// Waits at most timeoutMs for the child to end; kills it when the time is up. Returns its exit code,
// or -1 when it had to be killed or died of a signal.
int WaitChild(Child& child, int timeoutMs);
std::string ReadFile(const std::string& path);

}  // namespace kavot_test
