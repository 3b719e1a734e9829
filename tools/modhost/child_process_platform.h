// What ChildProcess asks of the platform: start a child in a group of its
// own, read what it writes, end the group. child_process_posix.cpp and
// child_process_windows.cpp each define it.
#ifndef MODHOST_CHILD_PROCESS_PLATFORM_H
#define MODHOST_CHILD_PROCESS_PLATFORM_H

#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace modhost::platform {

// The started child, with pipes for its standard input, output and error;
// null, with the reason in `error`, when it could not be started.
ChildProcess::Platform *start(const std::string &program, const std::vector<std::string> &args,
                              const ChildLimits &limits, std::string &error);

struct Read {
    std::string out;
    std::string err;
};
// Waits at most `milliseconds` for what the child writes, and reads what is
// there. Once the child has ended its group is ended too, and what they wrote
// is read, at once or over the calls that follow (Draining), so that it is
// taken in as it comes.
enum class Pumped { Running, Draining, Ended };
Pumped pump(ChildProcess::Platform &child, int milliseconds, Read &read);

// Writes to the child's standard input; false when it no longer reads.
bool write(ChildProcess::Platform &child, std::string_view bytes);
void closeInput(ChildProcess::Platform &child);

// Ends the child's group, whatever still runs in it, and collects the child:
// how it ended.
ChildEnding collect(ChildProcess::Platform &child);

// 32 hexadecimal digits from the system's source of randomness.
std::string randomToken();

} // namespace modhost::platform

#endif
