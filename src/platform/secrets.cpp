// The credential calls over the Secret Service (libsecret), each run on a worker thread while the
// caller's windows keep repainting (painting_wait.h). Time limits: the bus and the service are checked
// first with short timeouts; a locked default collection is unlocked through the service's prompt,
// which waits for the user as long as the user needs, as long as the service keeps answering a ping
// every few seconds; every other stretch of a call gets 12 s, then it is cancelled and counts as no
// store. A dismissed prompt, a store that stays locked and no store are told apart.
// Secret bytes are never printed and are wiped from our own buffers once used.
// The library (and GIO, GObject and the rest it drags in) is loaded on the first secret call only: most
// sessions never touch a secret, and the loaded pages would be paid for by every one of them. The
// headers are still used for the types and the signatures.
// Our header first: GLib only defines TRUE and FALSE when they are not defined yet.
#include "platform/secrets.h"

#include <libsecret/secret.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/painting_wait.h"

namespace {

using kavot::PaintingWait;

constexpr int kBusCheckTimeoutMs = 2000;
constexpr int kOperationTimeoutMs = 12000;
constexpr int kCancelGraceMs = 2000;
constexpr int kPromptPingSeconds = 5;
constexpr int kWaitSliceMs = 100;
constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceIface = "org.freedesktop.Secret.Service";
constexpr const char* kPromptIface = "org.freedesktop.Secret.Prompt";
constexpr size_t kMaxBlob = 2560;
constexpr size_t kMaxTarget = 32767;

DWORD g_lastError = ERROR_SUCCESS;

// The library calls we make, resolved from one handle (GIO and GLib come in as its dependencies).
#define KAVOT_SECRET_CALLS(X)                                                                        \
    X(g_cancellable_new) X(g_cancellable_cancel) X(g_object_unref) X(g_clear_error)                 \
    X(g_dbus_connection_new_for_address_sync) X(g_dbus_connection_call_sync)                        \
    X(g_dbus_connection_close_sync) X(g_variant_new) X(g_variant_get) X(g_variant_unref)            \
    X(g_variant_iter_loop) X(g_variant_iter_free) X(g_hash_table_new_full) X(g_hash_table_insert)   \
    X(g_hash_table_unref) X(g_str_hash) X(g_str_equal) X(g_free) X(g_strdup) X(secret_value_new)    \
    X(secret_value_get) X(secret_value_unref) X(secret_password_storev_binary_sync)                 \
    X(secret_password_lookupv_binary_sync) X(secret_password_clearv_sync) X(secret_error_get_quark) \
    X(g_variant_n_children) X(g_variant_get_boolean) X(g_main_context_new) X(g_main_context_unref)  \
    X(g_main_context_push_thread_default) X(g_main_context_pop_thread_default)                      \
    X(g_main_context_iteration) X(g_dbus_connection_signal_subscribe)                                \
    X(g_dbus_connection_signal_unsubscribe) X(g_timeout_source_new_seconds) X(g_source_set_callback) \
    X(g_source_attach) X(g_source_destroy) X(g_source_unref)

struct SecretApi {
#define KAVOT_SECRET_FIELD(name) decltype(&::name) name = nullptr;
    KAVOT_SECRET_CALLS(KAVOT_SECRET_FIELD)
#undef KAVOT_SECRET_FIELD
};

// Loads the library once; null when it is missing or lacks a call (then there is no secret service).
const SecretApi* Api() {
    static const SecretApi* api = []() -> const SecretApi* {
        void* lib = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static SecretApi table;
        bool complete = true;
#define KAVOT_SECRET_LOAD(name)                                                   \
        table.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
        complete = complete && table.name;
        KAVOT_SECRET_CALLS(KAVOT_SECRET_LOAD)
#undef KAVOT_SECRET_LOAD
        // The library stays loaded: GObject types cannot be unloaded once registered.
        return complete ? &table : nullptr;
    }();
    return api;
}

// A variant type from its text, as the checked macro would give it (the text is a constant we wrote).
const GVariantType* VariantType(const char* text) {
    return reinterpret_cast<const GVariantType*>(text);
}

const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.kavot.Password",
        SECRET_SCHEMA_NONE,
        {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Overwrites memory the compiler may not optimise away.
void Wipe(void* p, size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--) *v++ = 0;
}

enum class Outcome { Ok, NotFound, NoService, Dismissed, Locked };
enum class Op { Write, Read, Delete };

// One call's inputs and results, shared with its worker (which may outlive a timed-out caller).
struct Job {
    Op op = Op::Read;
    std::string target;
    std::vector<unsigned char> blob;  // in for Write, out for Read
    Outcome outcome = Outcome::NoService;
    bool done = false;
    bool waitingForUser = false;  // an unlock prompt is showing: no time limit meanwhile
    std::mutex m;
    std::condition_variable cv;
    const SecretApi* api = nullptr;  // set, with cancel, once the library is loaded
    GCancellable* cancel = nullptr;
    ~Job() {
        Wipe(blob.data(), blob.size());
        if (cancel) api->g_object_unref(cancel);
    }
};

// Whether the session bus is configured at all (no bus: fail at once, never wait).
bool BusConfigured() {
    const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return addr && *addr && std::strncmp(addr, "disabled:", 9) != 0;
}

// A connection of our own to the session bus (null when the bus does not answer).
GDBusConnection* Connect(const SecretApi& a, GCancellable* cancel) {
    GError* err = nullptr;
    GDBusConnection* c = a.g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, &err);
    a.g_clear_error(&err);
    return c;
}

// Whether the secret service is running or can be started, within short timeouts.
bool ServicePresent(const SecretApi& a, GDBusConnection* c, GCancellable* cancel) {
    GError* err = nullptr;
    bool present = false;
    GVariant* r = a.g_dbus_connection_call_sync(
        c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        a.g_variant_new("(s)", "org.freedesktop.secrets"), VariantType("(b)"),
        G_DBUS_CALL_FLAGS_NONE, kBusCheckTimeoutMs, cancel, &err);
    if (r) {
        gboolean owned = FALSE;
        a.g_variant_get(r, "(b)", &owned);
        present = owned;
        a.g_variant_unref(r);
    }
    a.g_clear_error(&err);
    if (!present) {
        r = a.g_dbus_connection_call_sync(
            c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListActivatableNames", nullptr, VariantType("(as)"), G_DBUS_CALL_FLAGS_NONE,
            kBusCheckTimeoutMs, cancel, &err);
        if (r) {
            GVariantIter* it = nullptr;
            const char* name = nullptr;
            a.g_variant_get(r, "(as)", &it);
            while (a.g_variant_iter_loop(it, "&s", &name))
                if (std::strcmp(name, "org.freedesktop.secrets") == 0) present = true;
            a.g_variant_iter_free(it);
            a.g_variant_unref(r);
        }
        a.g_clear_error(&err);
    }
    return present;
}

// One method call on the secret service, bounded in time; null when it fails.
GVariant* CallService(const SecretApi& a, GDBusConnection* c, const char* path, const char* iface,
                      const char* method, GVariant* args, const char* replyType, GCancellable* cancel) {
    GError* err = nullptr;
    GVariant* r = a.g_dbus_connection_call_sync(c, kSecrets, path, iface, method, args,
                                                VariantType(replyType), G_DBUS_CALL_FLAGS_NONE,
                                                kOperationTimeoutMs, cancel, &err);
    a.g_clear_error(&err);
    return r;
}

// Whether a collection is locked; -1 when the service does not say.
int CollectionLocked(const SecretApi& a, GDBusConnection* c, const char* path, GCancellable* cancel) {
    GVariant* r = CallService(a, c, path, "org.freedesktop.DBus.Properties", "Get",
                              a.g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)",
                              cancel);
    if (!r) return -1;
    GVariant* v = nullptr;
    a.g_variant_get(r, "(v)", &v);
    int locked = a.g_variant_get_boolean(v) ? 1 : 0;
    a.g_variant_unref(v);
    a.g_variant_unref(r);
    return locked;
}

// The unlock prompt's end, as its signal and our pings see it.
struct PromptWatch {
    const SecretApi* api;
    GDBusConnection* c;
    GCancellable* cancel;
    bool completed = false;
    bool dismissed = false;
    bool gone = false;  // the service stopped answering
};

void OnPromptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* params, gpointer data) {
    auto* w = static_cast<PromptWatch*>(data);
    gboolean dismissed = FALSE;
    GVariant* result = nullptr;
    w->api->g_variant_get(params, "(bv)", &dismissed, &result);
    if (result) w->api->g_variant_unref(result);
    w->completed = true;
    w->dismissed = dismissed;
}

gboolean PingService(gpointer data) {
    auto* w = static_cast<PromptWatch*>(data);
    GVariant* r = CallService(*w->api, w->c, kServicePath, "org.freedesktop.DBus.Peer", "Ping", nullptr,
                              "()", w->cancel);
    if (r) w->api->g_variant_unref(r);
    else w->gone = true;
    return G_SOURCE_CONTINUE;
}

// Shows the service's prompt and waits for the user's answer, however long it takes.
Outcome RunPrompt(Job& job, GDBusConnection* c, const char* prompt) {
    const SecretApi& a = *job.api;
    PromptWatch watch{&a, c, job.cancel};
    GMainContext* ctx = a.g_main_context_new();
    a.g_main_context_push_thread_default(ctx);
    guint sub = a.g_dbus_connection_signal_subscribe(c, kSecrets, kPromptIface, "Completed", prompt, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, OnPromptCompleted, &watch,
                                                     nullptr);
    GVariant* r = CallService(a, c, prompt, kPromptIface, "Prompt", a.g_variant_new("(s)", ""), "()", job.cancel);
    Outcome o = Outcome::Locked;  // a prompt that cannot be shown leaves the store locked
    if (r) {
        a.g_variant_unref(r);
        {
            std::lock_guard<std::mutex> lock(job.m);
            job.waitingForUser = true;
        }
        GSource* ping = a.g_timeout_source_new_seconds(kPromptPingSeconds);
        a.g_source_set_callback(ping, PingService, &watch, nullptr);
        a.g_source_attach(ping, ctx);
        while (!watch.completed && !watch.gone) a.g_main_context_iteration(ctx, TRUE);
        a.g_source_destroy(ping);
        a.g_source_unref(ping);
        {
            std::lock_guard<std::mutex> lock(job.m);
            job.waitingForUser = false;
        }
        o = watch.gone ? Outcome::NoService : watch.dismissed ? Outcome::Dismissed : Outcome::Ok;
    }
    a.g_dbus_connection_signal_unsubscribe(c, sub);
    a.g_main_context_pop_thread_default(ctx);
    a.g_main_context_unref(ctx);
    return o;
}

// Unlocks the default collection when it is locked (asking the user through the service's prompt).
Outcome UnlockDefault(Job& job, GDBusConnection* c) {
    const SecretApi& a = *job.api;
    GVariant* r = CallService(a, c, kServicePath, kServiceIface, "ReadAlias", a.g_variant_new("(s)", "default"),
                              "(o)", job.cancel);
    if (!r) return Outcome::NoService;
    const char* path = nullptr;
    a.g_variant_get(r, "(&o)", &path);
    std::string collection = path;
    a.g_variant_unref(r);
    if (collection == "/") return Outcome::Ok;  // none yet: the first store makes it
    int locked = CollectionLocked(a, c, collection.c_str(), job.cancel);
    if (locked <= 0) return locked < 0 ? Outcome::NoService : Outcome::Ok;
    const char* objects[] = {collection.c_str(), nullptr};
    r = CallService(a, c, kServicePath, kServiceIface, "Unlock", a.g_variant_new("(^ao)", objects), "(aoo)",
                    job.cancel);
    if (!r) return Outcome::Locked;
    GVariant* unlocked = nullptr;
    const char* prompt = nullptr;
    a.g_variant_get(r, "(@ao&o)", &unlocked, &prompt);
    std::string promptPath = prompt;
    bool done = a.g_variant_n_children(unlocked) > 0;
    a.g_variant_unref(unlocked);
    a.g_variant_unref(r);
    if (done) return Outcome::Ok;
    if (promptPath == "/") return Outcome::Locked;
    Outcome o = RunPrompt(job, c, promptPath.c_str());
    if (o != Outcome::Ok) return o;
    return CollectionLocked(a, c, collection.c_str(), job.cancel) == 0 ? Outcome::Ok : Outcome::Locked;
}

// What a failed libsecret call means: a locked store, or no store that answers.
Outcome Failure(const SecretApi& a, GError* err) {
    return err && err->domain == a.secret_error_get_quark() && err->code == SECRET_ERROR_IS_LOCKED
               ? Outcome::Locked
               : Outcome::NoService;
}

// The attribute table that names one credential.
GHashTable* Attributes(const SecretApi& a, const std::string& target) {
    GHashTable* t = a.g_hash_table_new_full(a.g_str_hash, a.g_str_equal, a.g_free, a.g_free);
    a.g_hash_table_insert(t, a.g_strdup("target"), a.g_strdup(target.c_str()));
    return t;
}

// Stores the job's blob in the default collection.
Outcome DoWrite(Job& job) {
    const SecretApi& a = *job.api;
    GError* err = nullptr;
    GHashTable* attrs = Attributes(a, job.target);
    std::string label = "KAVOT server password (" + job.target + ")";
    // SecretValue copies the bytes; our copy is wiped by the job.
    SecretValue* value = a.secret_value_new(reinterpret_cast<const gchar*>(job.blob.data()),
                                          static_cast<gssize>(job.blob.size()), "text/plain");
    gboolean ok = a.secret_password_storev_binary_sync(Schema(), attrs, SECRET_COLLECTION_DEFAULT,
                                                     label.c_str(), value, job.cancel, &err);
    a.secret_value_unref(value);
    a.g_hash_table_unref(attrs);
    Outcome o = ok ? Outcome::Ok : Failure(a, err);
    a.g_clear_error(&err);
    return o;
}

// Looks the credential up and copies its bytes into the job.
Outcome DoRead(Job& job) {
    const SecretApi& a = *job.api;
    GError* err = nullptr;
    GHashTable* attrs = Attributes(a, job.target);
    SecretValue* value = a.secret_password_lookupv_binary_sync(Schema(), attrs, job.cancel, &err);
    a.g_hash_table_unref(attrs);
    if (!value) {
        Outcome o = err ? Failure(a, err) : Outcome::NotFound;
        a.g_clear_error(&err);
        return o;
    }
    gsize len = 0;
    const gchar* bytes = a.secret_value_get(value, &len);
    job.blob.assign(reinterpret_cast<const unsigned char*>(bytes),
                    reinterpret_cast<const unsigned char*>(bytes) + len);
    a.secret_value_unref(value);
    return Outcome::Ok;
}

// Removes the credential.
Outcome DoDelete(Job& job) {
    const SecretApi& a = *job.api;
    GError* err = nullptr;
    GHashTable* attrs = Attributes(a, job.target);
    gboolean removed = a.secret_password_clearv_sync(Schema(), attrs, job.cancel, &err);
    a.g_hash_table_unref(attrs);
    Outcome o = removed ? Outcome::Ok : (err ? Failure(a, err) : Outcome::NotFound);
    a.g_clear_error(&err);
    return o;
}

// The worker: checks the service, unlocks the store if need be, then does the one operation.
void RunJob(std::shared_ptr<Job> job) {
    const SecretApi& a = *job->api;
    Outcome o = Outcome::NoService;
    if (GDBusConnection* c = Connect(a, job->cancel)) {
        if (ServicePresent(a, c, job->cancel)) o = UnlockDefault(*job, c);
        a.g_dbus_connection_close_sync(c, nullptr, nullptr);
        a.g_object_unref(c);
    }
    if (o == Outcome::Ok) {
        switch (job->op) {
        case Op::Write: o = DoWrite(*job); break;
        case Op::Read: o = DoRead(*job); break;
        case Op::Delete: o = DoDelete(*job); break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(job->m);
        job->outcome = o;
        job->done = true;
        job->cv.notify_all();
    }
    PaintingWait::Wake();
}

// Runs a job on a worker. The caller's windows keep painting meanwhile; the limit counts only while
// no prompt waits for the user, and a job past it counts as no service.
Outcome Run(const std::shared_ptr<Job>& job) {
    if (!BusConfigured()) return Outcome::NoService;
    job->api = Api();
    if (!job->api) return Outcome::NoService;
    const SecretApi& a = *job->api;
    job->cancel = a.g_cancellable_new();
    using Clock = std::chrono::steady_clock;
    PaintingWait painting;
    std::thread(RunJob, job).detach();
    std::unique_lock<std::mutex> lock(job->m);
    Clock::time_point limit = Clock::now() + std::chrono::milliseconds(kOperationTimeoutMs);
    bool cancelled = false;
    while (!job->done) {
        if (job->waitingForUser) limit = Clock::now() + std::chrono::milliseconds(kOperationTimeoutMs);
        if (Clock::now() >= limit) {
            if (cancelled) return Outcome::NoService;
            a.g_cancellable_cancel(job->cancel);
            cancelled = true;
            limit = Clock::now() + std::chrono::milliseconds(kCancelGraceMs);
        }
        if (painting.Active()) {
            lock.unlock();
            painting.WaitFor(kWaitSliceMs);
            lock.lock();
        } else {
            job->cv.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
        }
    }
    return job->outcome;
}

// Sets the last error from an outcome; TRUE for success.
BOOL Finish(Outcome o) {
    switch (o) {
    case Outcome::Ok: return TRUE;
    case Outcome::NotFound: g_lastError = ERROR_NOT_FOUND; return FALSE;
    case Outcome::NoService: g_lastError = ERROR_NO_SUCH_LOGON_SESSION; return FALSE;
    case Outcome::Dismissed: g_lastError = ERROR_CANCELLED; return FALSE;
    case Outcome::Locked: g_lastError = ERROR_LOCKED; return FALSE;
    }
    return FALSE;
}

// Whether a target name is one we accept.
bool ValidTarget(LPCSTR target) {
    return target && *target && std::strlen(target) <= kMaxTarget;
}

// The blocks CredReadA gave out and CredFree has not taken back, with their sizes.
std::mutex g_blocksMutex;
std::unordered_map<void*, size_t>& Blocks() {
    static auto* blocks = new std::unordered_map<void*, size_t>;
    return *blocks;
}

}  // namespace

// Stores (or replaces) a generic credential.
BOOL CredWriteA(PCREDENTIALA Credential, DWORD Flags) {
    (void)Flags;
    if (!Credential || Credential->Type != CRED_TYPE_GENERIC || !ValidTarget(Credential->TargetName) ||
        Credential->CredentialBlobSize > kMaxBlob ||
        (Credential->CredentialBlobSize > 0 && !Credential->CredentialBlob)) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    auto job = std::make_shared<Job>();
    job->op = Op::Write;
    job->target = Credential->TargetName;
    job->blob.assign(Credential->CredentialBlob,
                     Credential->CredentialBlob + Credential->CredentialBlobSize);
    return Finish(Run(job));
}

// Reads a generic credential into one block that CredFree releases.
BOOL CredReadA(LPCSTR TargetName, DWORD Type, DWORD Flags, PCREDENTIALA* Credential) {
    (void)Flags;
    if (!Credential || Type != CRED_TYPE_GENERIC || !ValidTarget(TargetName)) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    *Credential = nullptr;
    auto job = std::make_shared<Job>();
    job->op = Op::Read;
    job->target = TargetName;
    Outcome o = Run(job);
    if (o != Outcome::Ok) return Finish(o);
    std::lock_guard<std::mutex> lock(job->m);
    size_t targetLen = job->target.size(), blobLen = job->blob.size();
    // One block: the record, then its texts and bytes.
    size_t size = sizeof(CREDENTIALA) + targetLen + 1 + blobLen + 1 + 1;
    auto* cred = static_cast<CREDENTIALA*>(std::calloc(1, size));
    if (!cred) return Finish(Outcome::NoService);
    char* text = reinterpret_cast<char*>(cred + 1);
    std::memcpy(text, job->target.c_str(), targetLen + 1);
    auto* blob = reinterpret_cast<LPBYTE>(text + targetLen + 1);
    if (blobLen) std::memcpy(blob, job->blob.data(), blobLen);  // followed by a NUL for text use
    cred->Type = CRED_TYPE_GENERIC;
    cred->TargetName = text;
    cred->CredentialBlobSize = static_cast<DWORD>(blobLen);
    cred->CredentialBlob = blob;
    cred->Persist = CRED_PERSIST_LOCAL_MACHINE;
    cred->UserName = reinterpret_cast<char*>(blob + blobLen + 1);
    {
        std::lock_guard<std::mutex> blocks(g_blocksMutex);
        Blocks().emplace(cred, size);
    }
    *Credential = cred;
    return TRUE;
}

// Removes a generic credential.
BOOL CredDeleteA(LPCSTR TargetName, DWORD Type, DWORD Flags) {
    (void)Flags;
    if (Type != CRED_TYPE_GENERIC || !ValidTarget(TargetName)) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    auto job = std::make_shared<Job>();
    job->op = Op::Delete;
    job->target = TargetName;
    return Finish(Run(job));
}

// Wipes and frees a block from CredReadA; anything else (or a second free) is left alone.
void CredFree(PVOID Buffer) {
    size_t size = 0;
    {
        std::lock_guard<std::mutex> lock(g_blocksMutex);
        auto it = Blocks().find(Buffer);
        if (it == Blocks().end()) return;
        size = it->second;
        Blocks().erase(it);
    }
    Wipe(Buffer, size);
    std::free(Buffer);
}

DWORD GetLastError(void) { return g_lastError; }
