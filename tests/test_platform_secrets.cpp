// The credential calls against a real secret service (the test command's private keyring), and the
// fast failure when there is no session bus or no service on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/secrets.h"

namespace {

bool HaveSessionBus() {
    const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return a && *a && std::strncmp(a, "disabled:", 9) != 0;
}

#define REQUIRE_KEYRING()                                                                  \
    if (!HaveSessionBus())                                                                 \
    GTEST_SKIP() << "no session bus: run through tests/run-all.sh (private keyring)"

// Stores bytes under a target.
BOOL Write(const std::string& target, const std::string& bytes) {
    CREDENTIALA c{};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = const_cast<char*>(target.c_str());
    c.CredentialBlobSize = static_cast<DWORD>(bytes.size());
    c.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data()));
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteA(&c, 0);
}

// Reads a target's bytes; false (and the error in *err) when it cannot.
bool Read(const std::string& target, std::string* bytes, DWORD* err) {
    PCREDENTIALA c = reinterpret_cast<PCREDENTIALA>(0x1);
    if (!CredReadA(target.c_str(), CRED_TYPE_GENERIC, 0, &c)) {
        *err = GetLastError();
        EXPECT_EQ(nullptr, c) << "no record on failure";
        return false;
    }
    EXPECT_STREQ(target.c_str(), c->TargetName);
    EXPECT_EQ(DWORD(CRED_TYPE_GENERIC), c->Type);
    bytes->assign(reinterpret_cast<char*>(c->CredentialBlob), c->CredentialBlobSize);
    CredFree(c);
    return true;
}

TEST(Secrets, WriteReadReplaceDelete) {
    REQUIRE_KEYRING();
    const std::string target = "kavot-test/irc.example.org";
    std::string got;
    DWORD err = 0;
    ASSERT_TRUE(Write(target, "hunter2")) << GetLastError();
    ASSERT_TRUE(Read(target, &got, &err)) << err;
    EXPECT_EQ("hunter2", got);

    ASSERT_TRUE(Write(target, "a longer password, replaced")) << GetLastError();
    ASSERT_TRUE(Read(target, &got, &err)) << err;
    EXPECT_EQ("a longer password, replaced", got);

    // A second target is kept apart from the first.
    const std::string other = "kavot-test/other";
    ASSERT_TRUE(Write(other, "second"));
    ASSERT_TRUE(Read(target, &got, &err));
    EXPECT_EQ("a longer password, replaced", got);

    EXPECT_TRUE(CredDeleteA(target.c_str(), CRED_TYPE_GENERIC, 0)) << GetLastError();
    EXPECT_FALSE(Read(target, &got, &err));
    EXPECT_EQ(DWORD(ERROR_NOT_FOUND), err);
    EXPECT_FALSE(CredDeleteA(target.c_str(), CRED_TYPE_GENERIC, 0));
    EXPECT_EQ(DWORD(ERROR_NOT_FOUND), GetLastError());
    ASSERT_TRUE(Read(other, &got, &err)) << err;
    EXPECT_EQ("second", got);
    EXPECT_TRUE(CredDeleteA(other.c_str(), CRED_TYPE_GENERIC, 0));
}

TEST(Secrets, BytesComeBackExactly) {
    REQUIRE_KEYRING();
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", std::string()},
        {"latin1", std::string("caf\xe9 p\xe4ss", 9)},
        {"utf8", "pässwörd ✓"},
        {"spaces and marks", " :!@#$%^&*() "},
        {"long", std::string(512, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = std::string("kavot-test/bytes/") + c.name;
        ASSERT_TRUE(Write(target, c.bytes)) << GetLastError();
        std::string got;
        DWORD err = 0;
        ASSERT_TRUE(Read(target, &got, &err)) << err;
        EXPECT_EQ(c.bytes, got);
        EXPECT_TRUE(CredDeleteA(target.c_str(), CRED_TYPE_GENERIC, 0));
    }
}

TEST(Secrets, ReadingWhatWasNeverWrittenIsNotFound) {
    REQUIRE_KEYRING();
    std::string got;
    DWORD err = 0;
    EXPECT_FALSE(Read("kavot-test/never-written", &got, &err));
    EXPECT_EQ(DWORD(ERROR_NOT_FOUND), err);
}

TEST(Secrets, BadArgumentsAreRefusedBeforeTheStoreIsAsked) {
    PCREDENTIALA c = nullptr;
    EXPECT_FALSE(CredReadA(nullptr, CRED_TYPE_GENERIC, 0, &c));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(CredReadA("", CRED_TYPE_GENERIC, 0, &c));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(CredReadA("kavot-test/x", 2, 0, &c));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(CredReadA("kavot-test/x", CRED_TYPE_GENERIC, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(CredWriteA(nullptr, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    CREDENTIALA bad{};
    bad.Type = CRED_TYPE_GENERIC;
    bad.TargetName = const_cast<char*>("kavot-test/x");
    bad.CredentialBlobSize = 4;  // but no blob
    EXPECT_FALSE(CredWriteA(&bad, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(CredDeleteA(nullptr, CRED_TYPE_GENERIC, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    CredFree(nullptr);
}

// In a fresh child process: with this bus address every call fails with "no logon session".
int CallsWithBusAddress(const char* address) {
    if (address)
        setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    int failures = 0;
    PCREDENTIALA c = nullptr;
    if (CredReadA("kavot-test/x", CRED_TYPE_GENERIC, 0, &c) || GetLastError() != ERROR_NO_SUCH_LOGON_SESSION)
        ++failures;
    char pw[] = "pw";
    CREDENTIALA w{};
    w.Type = CRED_TYPE_GENERIC;
    w.TargetName = const_cast<char*>("kavot-test/x");
    w.CredentialBlobSize = 2;
    w.CredentialBlob = reinterpret_cast<LPBYTE>(pw);
    if (CredWriteA(&w, 0) || GetLastError() != ERROR_NO_SUCH_LOGON_SESSION) ++failures;
    if (CredDeleteA("kavot-test/x", CRED_TYPE_GENERIC, 0) || GetLastError() != ERROR_NO_SUCH_LOGON_SESSION)
        ++failures;
    return failures;
}

TEST(SecretsDeathTest, WithoutASecretServiceEveryCallSaysNoLogonSession) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* addresses[] = {"disabled:", "", nullptr, "unix:path=/nonexistent/kavot-test-bus"};
    for (const char* a : addresses) {
        SCOPED_TRACE(a ? a : "(unset)");
        EXPECT_EXIT(std::exit(CallsWithBusAddress(a)), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
