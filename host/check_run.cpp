/*
 * Holds the pieces the conformance checks share: a test that a module's text is printable, and the
 * setup and teardown of one audio and one GUI object on the run's host. makePair makes both
 * halves, or skips the check and clears the host's findings when either is missing. openSession
 * then initialises the GUI half, opens the audio half and delivers the messages that queued up.
 * closeSession closes whichever halves are still open.
 */
#include "check_run.h"

#include <tuple>

namespace nwhost {

bool printableText(const char *text, size_t limit, std::string &problem) {
    if (text == nullptr) {
        problem = "is null";
        return false;
    }
    size_t length = 0;
    // Control characters are checked first, so an unterminated text holding one is reported for
    // the control character.
    for (; length < limit && text[length] != '\0'; ++length) {
        const auto c = static_cast<unsigned char>(text[length]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            problem = "holds the control character " + hexWord(c) + " at " + std::to_string(length);
            return false;
        }
    }
    if (length == limit) {
        problem = "is not terminated within " + std::to_string(limit) + " bytes";
        return false;
    }
    if (length == 0) {
        problem = "is empty";
        return false;
    }
    return true;
}

void skipWithoutHalf(CheckRun &run, const std::string &half) {
    run.skip("the library makes no " + half + " object that the host accepts (see the make-module check)");
    run.host->clearFindings();
}

Session makePair(CheckRun &run) {
    Session s;
    std::tie(s.audio, s.gui) = run.host->createPair();
    // The half that was made is closed before the empty session is returned, so no object is left
    // open.
    if (s.audio == nullptr || s.gui == nullptr) {
        skipWithoutHalf(run, s.audio == nullptr ? "audio" : "GUI");
        closeSession(s);
        return {};
    }
    return s;
}

Session openSession(CheckRun &run) {
    Session s = makePair(run);
    if (s.gui == nullptr)
        return s;
    s.gui->initialise();
    s.audio->open();
    run.host->deliverMessages();
    return s;
}

void closeSession(Session &s) {
    if (s.audio != nullptr && s.audio->isOpen())
        s.audio->close();
    if (s.gui != nullptr && s.gui->isOpen())
        s.gui->close();
}

} // namespace nwhost
