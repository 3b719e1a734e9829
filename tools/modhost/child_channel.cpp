/*
 * Connects a child to its parent over standard input and output. The constructor reads the token
 * line before anything else, passes it to the note writer, and builds the heartbeat line once;
 * send then wraps every record in the token and its kind. command buffers input in pending and
 * returns one JSON object per line. serveAsChild runs the work behind a RecordLines stream and
 * closes with "end". bytesAsJson and bytesFromJson carry raw bytes through JSON strings.
 */
#include "child_channel.h"

#include <sstream>

#include "commands.h"
#include "process_notes.h"
#include "standard_output.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace modhost {

namespace {

// Reads from standard input: what the descriptor gives, 0 at its end.
long readInput(char *buffer, size_t size) {
#ifdef _WIN32
    // Windows gives -1 on a failed read.
    return _read(0, buffer, static_cast<unsigned>(size));
#else
    // A read cut short by a signal (EINTR) is retried; any other failure returns -1.
    for (;;) {
        const ssize_t got = ::read(0, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
#endif
}

} // namespace

ChildChannel::ChildChannel() {
#ifdef _WIN32
    // Bytes as they are, both ways: what the module writes to standard output
    // and error is passed on by modhost, whose own streams turn each line end
    // into CR LF; a line end made CR LF here too would reach the reader as
    // CR CR LF.
    for (int descriptor : {0, 1, 2})
        _setmode(descriptor, _O_BINARY);
#endif
    // A byte at a time: nothing after the line is taken from the pipe.
    char c = 0;
    // Stops at the newline, at the end of input, or after 128 bytes, so input with no line end
    // cannot grow the token without bound; any result other than 32 bytes fails below.
    while (token.size() < 128 && readInput(&c, 1) == 1 && c != '\n')
        token += c;
    // A parent that writes CR LF still yields the same token.
    if (!token.empty() && token.back() == '\r')
        token.pop_back();
    if (token.size() != 32)
        throw usageError("a child of modhost reads its token from standard input, which holds none");
    const int descriptor = modhostOutputDescriptor();
    sendNotesAsRecords(descriptor >= 0 ? descriptor : 1, token);
    // Built once here, so that alive() only writes.
    aliveLine = "{\"token\":\"" + token + "\",\"record\":\"alive\"}\n";
}

void ChildChannel::send(std::string_view kind, nlohmann::ordered_json fields) const {
    nlohmann::ordered_json record = {{"token", token}, {"record", kind}};
    record.update(fields);
    writeRecordLine(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void ChildChannel::alive() const noexcept { writeRecordLine(aliveLine); }

std::optional<nlohmann::json> ChildChannel::command() {
    for (;;) {
        // A complete line is used first; a line that is not valid JSON, or is not an object (such
        // as `[1]`), is dropped, and the next line is tried.
        if (const size_t end = pending.find('\n'); end != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            nlohmann::json command = nlohmann::json::parse(line, nullptr, false);
            if (command.is_object())
                return command;
            continue;
        }
        char buffer[4096];
        const long got = readInput(buffer, sizeof buffer);
        // End of input or a read error ends the commands; an unterminated last line left in
        // pending is never parsed.
        if (got <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<size_t>(got));
    }
}

RecordLines::Lines::int_type RecordLines::Lines::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    if (character != '\n') {
        line += character;
        return c;
    }
    // Each byte of the line becomes one character, so a line that is not UTF-8 still makes valid
    // JSON; the newline is not sent.
    channel.send("line", {{"text", bytesAsJson(line)}});
    line.clear();
    return c;
}

int serveAsChild(const ChildChannel &channel, bool quiet, const std::function<int(std::ostream &out)> &work) {
    RecordLines lines(channel);
    std::ostringstream unseen;
    int code = exitOk;
    std::string error;
    try {
        // When quiet, the work writes into a stream that is never read.
        code = work(quiet ? static_cast<std::ostream &>(unseen) : lines);
    } catch (const CommandError &e) {
        code = e.exitCode();
        error = e.what();
    } catch (const std::exception &e) {
        code = exitModuleError;
        error = e.what();
    }
    lines.flush();
    channel.send("end", {{"exitCode", code}, {"error", bytesAsJson(error)}});
    return code;
}

std::string bytesAsJson(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // A byte of 0x80 or more becomes the two UTF-8 bytes of the code point with the same
            // value: 0xE9 gives 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::string bytesFromJson(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Reverses bytesAsJson: 0xC3 0xA9 gives ((0xC3 & 3) << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 =
        // 0xE9; any other byte, or a lone 0xC2 or 0xC3 at the end, is copied as it is.
        if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
            bytes += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
        } else {
            bytes += static_cast<char>(byte);
        }
    }
    return bytes;
}

} // namespace modhost
