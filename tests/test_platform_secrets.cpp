// The credential calls against a real secret service (the test command's private keyring), and the
// fast failure when there is no session bus or no service on it; a locked keyring's unlock prompt
// (the keyring's own prompter on Xvfb, answered with xdotool) dismissed, and answered late; CredFree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/secrets.h"
#include "platform/testing.h"
#include "platform/win.h"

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

// CredFree takes back what CredReadA gave, once; a second free and a block it never gave are left
// alone (here a block whose bytes in front look like anything at all).
TEST(Secrets, CredFreeTakesOnlyWhatReadGaveOnce) {
    REQUIRE_KEYRING();
    const std::string target = "kavot-test/free";
    ASSERT_TRUE(Write(target, "pw"));
    PCREDENTIALA c = nullptr;
    ASSERT_TRUE(CredReadA(target.c_str(), CRED_TYPE_GENERIC, 0, &c));
    CredFree(c);
    CredFree(c);
    std::vector<unsigned char> foreign(64, 0);
    const uint32_t header[2] = {0x4B435244u, 64};
    std::memcpy(foreign.data(), header, sizeof header);
    CredFree(foreign.data() + 16);
    CredFree(foreign.data());
    EXPECT_EQ(foreign[0], 0x44) << "a block CredReadA did not give was wiped";
    EXPECT_TRUE(CredDeleteA(target.c_str(), CRED_TYPE_GENERIC, 0));
}

// ---------------------------------------------------------------------------------------------
// A locked keyring.

std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

const char kGdbus[] = "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets ";

// Locks the default collection through the keyring's own interface.
void LockDefault() {
    std::string alias = Shell(std::string(kGdbus) + "--method org.freedesktop.Secret.Service.ReadAlias default");
    size_t a = alias.find("'/"), b = alias.rfind('\'');
    ASSERT_NE(a, std::string::npos) << alias;
    std::string path = alias.substr(a + 1, b - a - 1);
    Shell(std::string(kGdbus) + "--method org.freedesktop.Secret.Service.Lock \"['" + path + "']\"");
    std::string locked = Shell("gdbus call --session --dest org.freedesktop.secrets --object-path " + path +
                             " --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked");
    ASSERT_NE(locked.find("true"), std::string::npos) << locked;
}

// Where the bus starts the keyring's prompter: on this X display, or on none.
void PrompterDisplay(const std::string& display) {
    Shell("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
        "org.freedesktop.DBus.UpdateActivationEnvironment \"{'DISPLAY': '" + display + "'}\"");
}

// An Xvfb of our own; its display name, or empty.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                              nullptr};
        if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        close(fds[1]);
        char buf[16] = {};
        fcntl(fds[0], F_SETFL, 0);
        ssize_t n = pid > 0 ? read(fds[0], buf, sizeof buf - 1) : 0;  // Xvfb writes it once it is ready
        close(fds[0]);
        if (n > 0) display = ":" + std::to_string(std::atoi(buf));
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Acts as the user on the prompter's window once it shows (within 20 s): after waitSeconds, the keys.
std::thread AnswerPrompt(const std::string& display, int waitSeconds, const std::string& keys) {
    return std::thread([=] {
        std::string x = "DISPLAY=" + display + " timeout 20 xdotool ";
        Shell(x + "search --sync --onlyvisible --class gcr-prompter");
        std::this_thread::sleep_for(std::chrono::seconds(waitSeconds));  // the user's own pace
        Shell(x + keys);
    });
}

// Reads a target; the error when it fails (0 when it succeeds), and how long the call took.
DWORD TimedRead(const std::string& target, std::string* bytes, double* seconds) {
    auto t0 = std::chrono::steady_clock::now();
    DWORD err = 0;
    if (!Read(target, bytes, &err) && err == 0) err = 1;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return err;
}

// What a 200 x 100 area of the X display at (x, y) shows: its number of colours and its first
// pixel (empty when it cannot be read).
std::string AreaOfScreen(int x, int y) {
    return Shell("import -window root -crop 200x100+" + std::to_string(x) + "+" + std::to_string(y) +
                 " -format '%k %[pixel:p{0,0}]' info:- 2>/dev/null");
}

// Run as a child on Xvfb with the store locked: while CredReadA waits for the prompt, the keyring's
// prompter is moved over the program's window and away again, and the window shows again what it
// showed; then the user unlocks and the read succeeds.
TEST(SecretsPaintChild, WindowsRepaintWhileThePromptWaits) {
    if (!std::getenv("KAVOT_SECRETS_PAINT_CHILD")) GTEST_SKIP() << "run by SecretsLocked.PromptDismissedOrAnsweredLate";
    kavot_test::InitPlatform();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = kavot_test::ProgramInstance();
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "PaintWhileWaiting";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND hwnd = CreateWindowExA(0, "PaintWhileWaiting", "painting while waiting", WS_OVERLAPPEDWINDOW, 100, 100,
                                400, 300, nullptr, nullptr, kavot_test::ProgramInstance(), nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    const int ax = 200, ay = 200;  // an area inside the window, all of the window's background
    std::string shown;
    for (int i = 0; i < 100 && shown.rfind("1 ", 0) != 0; i++) {
        kavot_test::ProcessEvents(50);
        shown = AreaOfScreen(ax, ay);
    }
    ASSERT_EQ(shown.rfind("1 ", 0), 0u) << shown;
    std::string covered;
    bool repainted = false;
    std::thread user([&] {
        const std::string x = "timeout 20 xdotool ";
        Shell(x + "search --sync --onlyvisible --class gcr-prompter");
        std::string id = Shell("xdotool search --onlyvisible --class gcr-prompter | head -1");
        id.erase(id.find_last_not_of("\n") + 1);
        Shell(x + "windowmove --sync " + id + " 150 170");  // the prompter (400 x 131) over the area
        for (int i = 0; i < 100 && (covered.empty() || covered == shown); i++) covered = AreaOfScreen(ax, ay);
        Shell(x + "windowmove --sync " + id + " 600 600");
        for (int i = 0; i < 100 && !repainted; i++) repainted = AreaOfScreen(ax, ay) == shown;
        Shell(x + "windowactivate " + id + " 2>/dev/null; " + x + "type --delay 30 test-keyring-password; " + x +
              "key Return");
    });
    std::string got;
    DWORD err = 0;
    bool read = Read("kavot-test/locked", &got, &err);
    user.join();
    EXPECT_TRUE(read) << err;
    EXPECT_EQ(got, "opened");
    EXPECT_NE(covered, shown) << "the prompter never covered the window";
    EXPECT_TRUE(repainted) << "the window did not repaint while the call waited";
    DestroyWindow(hwnd);
}

// A locked store asks through the keyring's prompt: dismissed (by the keyring itself where it cannot
// show one, or by the user) the call says so; answered after longer than any call's own time limit,
// the call succeeds.
// Locking the keyring would fail the other suites that share it meanwhile, so this test runs itself
// again in a D-Bus session with a keyring of its own.
bool RunWithOwnKeyring(const std::string& filter) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    char log[] = "/tmp/kavot-secrets-locked-XXXXXX";
    int fd = mkstemp(log);
    if (fd < 0) return false;
    std::string script = std::string(KAVOT_SOURCE_DIR) + "/tests/with-keyring.sh";
    std::string cmd = "KAVOT_SECRETS_OWN_KEYRING=1 timeout 180 dbus-run-session -- bash '" + script + "' '" + self +
                      "' --gtest_filter='" + filter + "' >" + log + " 2>&1";
    close(fd);
    int rc = std::system(cmd.c_str());
    std::string out = kavot_test::ReadFile(log);
    unlink(log);
    EXPECT_EQ(rc, 0) << out;
    return rc == 0;
}

TEST(SecretsLocked, PromptDismissedOrAnsweredLate) {
    REQUIRE_KEYRING();
    if (Shell("for t in Xvfb xdotool gdbus dbus-run-session; do command -v $t >/dev/null || echo missing; done") != "")
        GTEST_SKIP() << "needs Xvfb, xdotool, gdbus and dbus-run-session";
    if (!std::getenv("KAVOT_SECRETS_OWN_KEYRING")) {
        RunWithOwnKeyring("SecretsLocked.*");
        return;
    }
    const std::string target = "kavot-test/locked";
    ASSERT_TRUE(Write(target, "opened"));
    std::string got;
    double seconds = 0;

    LockDefault();
    PrompterDisplay("");
    EXPECT_EQ(TimedRead(target, &got, &seconds), DWORD(ERROR_CANCELLED));
    EXPECT_FALSE(Write(target, "other"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));

    Xvfb x;
    ASSERT_FALSE(x.display.empty());
    PrompterDisplay(x.display);
    std::thread user = AnswerPrompt(x.display, 0, "key Escape");
    EXPECT_EQ(TimedRead(target, &got, &seconds), DWORD(ERROR_CANCELLED));
    user.join();

    user = AnswerPrompt(x.display, 16, "type --delay 30 test-keyring-password; DISPLAY=" + x.display +
                                           " xdotool key Return");
    EXPECT_EQ(TimedRead(target, &got, &seconds), DWORD(0));
    user.join();
    EXPECT_EQ(got, "opened");
    EXPECT_GT(seconds, 16.0);

    LockDefault();
    char log[] = "/tmp/kavot-secrets-paint-XXXXXX";
    int fd = mkstemp(log);
    ASSERT_GE(fd, 0);
    close(fd);
    kavot_test::Child child = kavot_test::SpawnSelf(
        {"--gtest_filter=SecretsPaintChild.*"},
        {{"KAVOT_SECRETS_PAINT_CHILD", "1"}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}}, log);
    EXPECT_EQ(kavot_test::WaitChild(child, 60000), 0) << kavot_test::ReadFile(log);
    unlink(log);
    PrompterDisplay("");
    EXPECT_TRUE(CredDeleteA(target.c_str(), CRED_TYPE_GENERIC, 0));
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
