// A child's side of the protocol with its parent (child_process.h): the
// token read from standard input before any module code runs, records
// written as whole JSON lines with the token, commands read one at a time.
// The module's own writes to standard output go to standard error from then
// on; what it writes anywhere else carries no token, so it is noise to the
// parent, never a record.
#ifndef MODHOST_CHILD_CHANNEL_H
#define MODHOST_CHILD_CHANNEL_H

#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace modhost {

class ChildChannel {
public:
    // Reads the token, the first line of standard input; gives up with a
    // usage error when there is none (a child option given by hand).
    ChildChannel();
    ChildChannel(const ChildChannel &) = delete;
    ChildChannel &operator=(const ChildChannel &) = delete;

    // A record `{"token": T, "record": KIND, FIELDS...}`, written whole.
    void send(std::string_view kind, nlohmann::ordered_json fields = nlohmann::ordered_json::object()) const;
    // The heartbeat, "alive", written without allocating.
    void alive() const noexcept;
    // The next command, a JSON line on standard input; nullopt at its end.
    std::optional<nlohmann::json> command();

private:
    std::string token;
    std::string aliveLine;
    std::string pending;
};

// A stream whose every line becomes a "line" record {"text": LINE}.
class RecordLines : public std::ostream {
public:
    explicit RecordLines(const ChildChannel &channel) : std::ostream(&lines), lines(channel) {}

private:
    class Lines : public std::streambuf {
    public:
        explicit Lines(const ChildChannel &channel) noexcept : channel(channel) {}

    protected:
        int_type overflow(int_type c) override;

    private:
        const ChildChannel &channel;
        std::string line;
    };
    Lines lines;
};

// Does a child's work: what `work` writes to the stream it is given is sent
// line by line as "line" records (or nowhere, when `quiet`), and then the
// closing record, "end", with the exit code and the error ("" for none) that
// the work ended with, as the command would end in one process.
int serveAsChild(const ChildChannel &channel, bool quiet, const std::function<int(std::ostream &out)> &work);

// Any bytes as a JSON string, each byte one character from U+0000 to U+00FF,
// and back: a step's text reaches a child byte for byte.
std::string bytesAsJson(std::string_view bytes);
std::string bytesFromJson(std::string_view text);

} // namespace modhost

#endif
