// Helpers shared by the tests that drive module libraries in the headless host.
#ifndef NW_TESTS_HOST_TEST_SUPPORT_H
#define NW_TESTS_HOST_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host.h"

namespace nwtest {

// Loads a library or fails the test with the host's reason.
inline std::unique_ptr<nwhost::Host> loadHost(const std::string &path) {
    std::string error;
    std::unique_ptr<nwhost::Host> host = nwhost::Host::load(path, error);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

// The calls one object made to the host since the log was last cleared.
inline std::vector<std::string> hostCalls(nwhost::Host &host, const nwhost::HostedObject &object) {
    return host.log().calls(nwhost::Direction::ToHost, object.id());
}

// Every logged call in order, both directions, as "-> call" (to the module)
// and "<- call" (to the host), indented by nesting.
inline std::vector<std::string> conversation(nwhost::Host &host) {
    std::vector<std::string> lines;
    for (const nwhost::CallEntry &entry : host.log().entries())
        lines.push_back(std::string(static_cast<size_t>(entry.depth) * 2, ' ') +
                        (entry.direction == nwhost::Direction::ToModule ? "-> " : "<- ") + entry.call());
    return lines;
}

// A fixture with a module library loaded and an audio object paired with an
// initialised GUI object; the log starts empty, and a test that leaves a
// contract violation or a misuse of the host behind fails. Base is
// testing::Test or a TestWithParam.
template <typename Base = testing::Test>
class PairedSession : public Base {
protected:
    void startSession(const std::string &library) {
        host = loadHost(library);
        ASSERT_NE(host, nullptr);
        std::tie(audio, gui) = host->createPair();
        ASSERT_TRUE(audio != nullptr && gui != nullptr);
        gui->initialise();
        host->log().clear();
    }

    void TearDown() override {
        if (host != nullptr) {
            EXPECT_TRUE(host->violations().empty()) << host->violations().front();
            EXPECT_TRUE(host->misuses().empty()) << host->misuses().front();
        }
    }

    std::unique_ptr<nwhost::Host> host;
    nwhost::AudioObject *audio = nullptr;
    nwhost::GuiObject *gui = nullptr;
};

} // namespace nwtest

#endif
