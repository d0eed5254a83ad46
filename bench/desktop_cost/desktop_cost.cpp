// What Pim costs while it waits on the desktop, beside a bare Qt Widgets
// window started at the same moment on the same Xvfb server: CPU time of
// every thread to the nanosecond (/proc/PID/task/*/schedstat) with that of
// reaped children (/proc/PID/stat), wake-ups (voluntary and involuntary context switches of
// every thread, /proc/PID/task/*/status), resident, proportional and private
// memory (/proc/PID/smaps_rollup) and the time from start to the first mapped
// window (MapNotify on the root window, matched by _NET_WM_PID).
//
// Each state is set up through the stored settings, written before launch into
// a throwaway HOME and XDG folders, once with the plain look and once wearing
// an accessory. The floors run the same way in Pim's place: one or two small
// see-through windows redrawing the companion's area 24 times a second, as Pim
// draws (no shared-memory images); each state's CPU is given as a ratio to its
// floor. Runs go round every state in turn, so a change in the machine's load
// touches all rows alike; figures are medians over the runs.
//
//   bench_desktop_cost [--runs N] [--seconds S] [--settle S] [--states a,b,...]
//                      [--pim PATH] [--also NAME=PATH] [--bare PATH] [--verbose]
//   bench_desktop_cost --write-settings STATE CONFIG_FOLDER   (for profiling by hand)
//
// --also adds another build of Pim, measured in the same rounds, for a
// before-and-after comparison. The defaults (3 runs of 20 s) suit
// `make bench`; the longer form is `bench_desktop_cost --runs 5 --seconds 60`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryMap.h"
#include "model/FocusClock.h"
#include "model/Preferences.h"
#include "platform/core/Defaults.h"
#include "platform/core/Instant.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change of the system time during a run does not distort an
// interval.
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Used in two ways: State::floor names the floor a row is compared with, and State::isFloor names
// the floor a row supplies.
enum class Floor { none, oneView, twoViews };

// One row of the report before builds are multiplied in. allStates() fills the plain states by
// position, so the order of the first fields matters. Inside this struct `Clock` means the nested
// enum, not the steady clock alias above.
struct State {
    std::string name;
    std::string title;
    bool patrol = false;
    enum Clock { stopped, focusing, resting } clock = stopped;
    // Makes runOnce wait for a window of dashboard size and ask it to close before the settling
    // time begins.
    bool closeDashboard = false;
    // Decides the mark in the table and the notes under it; it does not affect the exit code.
    double cpuBound = 0;  // % of a core
    // The floor the CPU is compared with, and the ratio it must stay within (0: none).
    Floor floor = Floor::oneView;
    double floorBound = 0;
    bool dressed = false;  // wears the accessory look
    // In Pim's place, the reference process with this argument: a floor row.
    const char* reference = nullptr;
    // The key under which main files this row's CPU for the others to be divided by. A reference
    // row may leave it at none and is then shown without serving as a floor.
    Floor isFloor = Floor::none;
};

// The look of the dressed rows: a tinted fur with the bow, which is drawn on
// every pose (glasses are not on the nap).
const pim::Fur kDressedFur = pim::Fur::honey;
const pim::Accessory kDressedAccessory = pim::Accessory::bow;
const char* const kDressedLook = "the honey fur wearing the bow";

// The list is built once and stays put, because rows in main keep pointers to its elements. Each
// of the five plain states is followed by its dressed copy, and three reference rows close the
// list, thirteen in all.
const std::vector<State>& allStates() {
    static const std::vector<State> states = [] {
        // Values left out take the defaults in State: "standing" is compared with the one-view
        // floor but has no bound on that ratio, while "nap-open" names the two-view floor and a
        // bound of 1.5.
        const std::vector<State> plain{
            {"standing", "standing, dashboard open", false, State::stopped, false, 0.2},
            {"focus", "focus block running", false, State::focusing, false, 0.2},
            {"walking", "patrol walking", true, State::stopped, false, 1.0},
            {"nap-closed", "napping, dashboard closed", false, State::resting, true, 0.6, Floor::oneView,
             1.1},
            {"nap-open", "napping, dashboard open", false, State::resting, false, 1.5, Floor::twoViews, 1.5},
        };
        std::vector<State> out;
        for (const State& state : plain) {
            out.push_back(state);
            State dressed = state;
            dressed.name += "-dressed";
            dressed.dressed = true;
            out.push_back(dressed);
        }
        // One object serves for all three reference rows, and push_back copies it. What differs
        // must therefore be set again before each push, or the row inherits it from the one
        // before.
        State floor;
        floor.floor = Floor::none;
        floor.name = "floor";
        floor.title = "floor: one see-through window redrawing 54x59 points 24 times a second";
        floor.reference = "--animate";
        floor.isFloor = Floor::oneView;
        out.push_back(floor);
        floor.name = "floor-two";
        floor.title = "floor: two such windows";
        floor.reference = "--animate-two";
        floor.isFloor = Floor::twoViews;
        out.push_back(floor);
        floor.name = "floor-qwindow";
        floor.title = "informative: the one window as a QWindow with a QBackingStore";
        floor.reference = "--animate-qwindow";
        // Kept at none so that this row does not overwrite the one-view figure in floorCpu.
        floor.isFloor = Floor::none;
        out.push_back(floor);
        return out;
    }();
    return states;
}

// Both bounds are ratios of Pim's median to the bare window's: resident memory here, time to the
// first window below.
constexpr double kMemoryBound = 1.5;
constexpr double kStartBound = 1.6;

// ---- the stored settings

void writeSettings(const QString& configHome, const State& state) {
    // The folder passed in is the one runOnce gives the program as XDG_CONFIG_HOME, so the file
    // has to lie under it at pim/defaults.ini.
    pim::Defaults defaults(configHome + QStringLiteral("/pim/defaults.ini"));
    pim::Preferences preferences;
    preferences.welcomed = true;
    preferences.sounds = false;
    preferences.patrol = state.patrol;
    // A plain state keeps whatever fur and accessory a fresh Preferences has.
    if (state.dressed) {
        preferences.fur = kDressedFur;
        preferences.accessory = kDressedAccessory;
    }
    defaults.setData(preferences.toJson(), QStringLiteral("preferences"));

    // The phase is chosen first, then the remaining time, and start comes last, so the long
    // duration is in place when the clock starts. A stopped state stores the new clock without
    // starting it.
    pim::FocusClock clock(preferences.focusMinutes);
    if (state.clock == State::resting) {
        clock.move(pim::FocusPhase::rest, preferences.restMinutes);
    }
    if (state.clock != State::stopped) {
        // Long enough that no run sees the block end.
        clock.remaining = 4 * 3600;
        clock.start(pim::Instant::now());
    }
    defaults.setData(clock.toJson(), QStringLiteral("clock"));
}

// ---- processes

// What this tool started and has not yet stopped, for a clean exit on a signal.
volatile sig_atomic_t started[8];

// Takes the first slot that holds 0. With all eight in use the process is simply not recorded; a
// run needs three at a time, the X server and two programs, and gives them back through stop().
void remember(pid_t pid) {
    for (auto& slot : started) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
}

void forget(pid_t pid) {
    for (auto& slot : started) {
        if (slot == pid) {
            slot = 0;
        }
    }
}

// Runs as a signal handler, so it keeps to kill and _exit, which may be called there. No
// destructors run. The exit code follows the shell's custom: SIGINT, number 2, gives 130.
void stopEverything(int signal) {
    for (auto& slot : started) {
        // A failed fork leaves -1, and kill(-1, ...) would signal every process the user is
        // allowed to signal. Empty slots hold 0, which would address the tool's own process group.
        if (slot > 0) {
            kill(slot, SIGTERM);
        }
    }
    _exit(128 + signal);
}

struct Child {
    pid_t pid = -1;
    Clock::time_point started;
};

// Starts a program by its path, without a PATH search, and with exactly the variables in `env`;
// nothing is inherited from the caller's environment. If the program cannot be run the child exits
// with 127, which runOnce notices only as a window that never appears.
Child spawn(const std::string& program, const std::vector<std::string>& env, const char* argument = nullptr) {
    Child child;
    // Taken before the fork, so the time to the first window includes creating the process and
    // loading the program.
    child.started = Clock::now();
    child.pid = fork();
    if (child.pid == 0) {
        std::vector<char*> envp;
        for (const std::string& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        // The child's output is dropped; on stdout it would land in the middle of the report's
        // tables.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // With no argument the second entry is null and ends the list there.
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
        execve(program.c_str(), argv, envp.data());
        // _exit rather than exit, so the child does not flush the stdio buffers it inherited and
        // print the parent's pending text twice.
        _exit(127);
    }
    remember(child.pid);
    return child;
}

// Asks with SIGTERM, allows about two seconds (100 waits of 20 ms), then uses SIGKILL and waits
// until the child is reaped. Pids of zero or below are ignored, because kill would take them for a
// group of processes.
void stop(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    // Comes before the reaping: once the child has been collected the kernel may give its number
    // to another process, and stopEverything must not signal that one.
    forget(pid);
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// waitpid gives 0 only for a child that is still running. A child that has ended is reaped by this
// very call, so a zombie, whose /proc entry still exists, does not pass for a live process.
bool alive(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

struct Xvfb {
    pid_t pid = -1;
    std::string display;
};

// Lets the server choose a free display and report it through a pipe, so no number has to be
// agreed beforehand and other servers on the machine do not collide with it. Returning also means
// the server is ready, since it writes the number only then.
std::optional<Xvfb> startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    Xvfb server;
    server.pid = fork();
    if (server.pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        // execlp looks Xvfb up in PATH. The closing null is cast because a variadic call needs a
        // real pointer there. With -noreset the server does not reset itself when its last client
        // leaves.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    remember(server.pid);
    // The parent must give up its own writing end: if Xvfb exits without a word, the read below
    // then sees the end of the pipe instead of blocking for good.
    close(fds[1]);
    std::string number;
    char c;
    // The number ends in a newline, so "99\n" becomes display ":99".
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    // Nothing was written, so the server never came up; stop() still has to collect the child.
    if (number.empty()) {
        stop(server.pid);
        return std::nullopt;
    }
    server.display = ":" + number;
    return server;
}

// ---- /proc

// The process's CPU time so far: each live thread's, and its reaped children's.
struct CpuReading {
    // Kept per thread rather than summed, so that cpuBetween can match a thread with its earlier
    // self and leave out the past of one that has ended.
    std::map<std::string, double> threads;  // seconds per thread id
    double children = 0;
};

CpuReading cpuReading(pid_t pid) {
    CpuReading reading;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in((tasks + "/" + tid + "/schedstat").toStdString());
        double nanoseconds = 0;
        // The first field of schedstat is the time spent running, in nanoseconds. A thread that
        // ends between the listing and this read fails here and is left out.
        if (in >> nanoseconds) {
            reading.threads[tid.toStdString()] = nanoseconds / 1e9;
        }
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
    // can be counted reliably only after the last one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return reading;
    }
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    std::string field;
    while (fields >> field) {
        f.push_back(field);
    }
    // Fields 16 and 17 (cutime, cstime); f[0] is field 3. Work handed to
    // helper processes shows this way, in clock ticks.
    if (f.size() >= 15) {
        // f[0] is field 3, so f[13] is field 16. At 100 ticks a second, 50 and 25 ticks make 0.75
        // s. This part moves in steps of whole ticks, unlike the thread times.
        reading.children = (std::stod(f[13]) + std::stod(f[14])) / double(sysconf(_SC_CLK_TCK));
    }
    return reading;
}

// Seconds of CPU between two readings. A thread that ends in between takes
// its time with it; the states measured keep their threads.
double cpuBetween(const CpuReading& before, const CpuReading& after) {
    // A thread that is new in the second reading counts from zero. One going from 1.0 to 1.5 s
    // beside a new one with 0.2 s gives 0.7 s.
    double total = after.children - before.children;
    for (const auto& [tid, seconds] : after.threads) {
        const auto old = before.threads.find(tid);
        total += seconds - (old == before.threads.end() ? 0 : old->second);
    }
    return total;
}

// Context switches per thread id.
std::map<std::string, long> switches(pid_t pid) {
    // Listed by thread id for the same reason as the CPU times: only differences within one thread
    // mean anything.
    std::map<std::string, long> out;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in((tasks + "/" + tid + "/status").toStdString());
        std::string line;
        long total = 0;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                // The number follows a tab, which stol skips. The two kinds of switch are added
                // together.
                total += std::stol(line.substr(line.find(':') + 1));
            }
        }
        out[tid.toStdString()] = total;
    }
    return out;
}

// Threads present only in the first reading add nothing, and new ones count in full.
long switchesBetween(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
    long total = 0;
    for (const auto& [tid, count] : after) {
        const auto old = before.find(tid);
        total += count - (old == before.end() ? 0 : old->second);
    }
    return total;
}

// Context switches per thread name, for --verbose.
void printThreads(pid_t pid, const std::map<std::string, long>& before, double elapsed) {
    // Threads that share a name, such as the workers of a pool, are added into one line. The
    // function takes a fresh reading, slightly later than the one behind the table, so its rates
    // can come out a little higher.
    std::map<std::string, long> byName;
    for (const auto& [tid, count] : switches(pid)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/comm");
        std::string name;
        std::getline(in, name);
        const auto old = before.find(tid);
        byName[name] += count - (old == before.end() ? 0 : old->second);
    }
    for (const auto& [name, count] : byName) {
        std::fprintf(stderr, "    %-20s %.1f wake-ups/s\n", name.c_str(), count / elapsed);
    }
}

struct Memory {
    double rss = 0, pss = 0, priv = 0;  // MiB
};

// Uses the kernel's summed-up form of smaps, which needs no adding up by mapping. If the file
// cannot be read, the figures stay at zero.
Memory memory(pid_t pid) {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long kib = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // The first line is an address range followed by text, not a number, so it fails here and
        // is passed over.
        if (!(fields >> key >> kib)) {
            continue;
        }
        if (key == "Rss:") {
            m.rss = kib / 1024.0;
        } else if (key == "Pss:") {
            m.pss = kib / 1024.0;
        } else if (key == "Private_Clean:" || key == "Private_Dirty:") {
            // Private memory is reported as clean and dirty pages on separate lines, hence the
            // sum.
            m.priv += kib / 1024.0;
        }
    }
    return m;
}

// ---- X

class Display {
  public:
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // destructor disconnects in that case too. ok_ becomes true only at the very end.
    explicit Display(const std::string& name) {
        connection_ = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Asks the server to report changes among the root's direct children, which is where
        // top-level windows are mapped. The selection has to be in place before the programs
        // start, or an early window would be missed; runOnce builds the Display first for this
        // reason.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        pidAtom_ = atom("_NET_WM_PID");
        protocolsAtom_ = atom("WM_PROTOCOLS");
        deleteAtom_ = atom("WM_DELETE_WINDOW");
        xcb_flush(connection_);
        ok_ = true;
    }
    ~Display() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
    }
    bool ok() const { return ok_; }

    // What is known of a window at the moment its notice is handled. `pid` is -1 when the window
    // names no process, and `at` can be set against Child::started.
    struct Mapped {
        xcb_window_t window;
        pid_t pid;
        int x, y, width, height;
        double at;  // seconds on the steady clock
    };

    // Map notices that arrive within `timeout` seconds.
    std::vector<Mapped> poll(double timeout) {
        std::vector<Mapped> out;
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        const auto until = Clock::now() + std::chrono::duration<double>(timeout);
        for (;;) {
            // The queue is emptied before sleeping, because xcb may already have taken events off
            // the socket while describe waited for a reply, and poll on the descriptor would not
            // wake for those.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // The top bit marks events sent by another client and is masked off to get the
                // type.
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    // The time is taken before describe makes its round trips to the server, so
                    // those are not charged to the window.
                    const double at = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (map->event == root_) {
                        out.push_back(describe(map->window, at));
                    }
                }
                // xcb hands over each event as allocated memory that the receiver frees.
                free(event);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            // With a timeout of zero the queue is still drained once before returning, so a
            // settling time of 0 works.
            if (left <= 0) {
                return out;
            }
            ::poll(&p, 1, int(left));
            // A lost connection makes poll return at once, so without this the loop would spin
            // until the time is up. Callers can therefore get control back early.
            if (xcb_connection_has_error(connection_)) {
                return out;
            }
        }
    }

    // Sends the message a window manager sends when the user clicks the close button. The program
    // handles the request itself and can go on running without the window, which the
    // closed-dashboard state depends on.
    void requestClose(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        // The payload is made of 32-bit values, which is what the two data32 entries below rely
        // on.
        message.format = 32;
        message.window = window;
        message.type = protocolsAtom_;
        message.data.data32[0] = deleteAtom_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(connection_, false, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<char*>(&message));
        xcb_flush(connection_);
    }

  private:
    // Needs a round trip to the server. The 0 in the request has the atom created if no one has
    // used the name yet; a failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) {
        auto reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr);
        const xcb_atom_t out = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return out;
    }

    // Both requests can fail if the window has gone in the meantime. The preset values then
    // remain: pid -1 and a geometry of zeros, which match no process and no dashboard.
    Mapped describe(xcb_window_t window, double at) {
        Mapped m{window, -1, 0, 0, 0, 0, at};
        if (auto* reply = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
                nullptr)) {
            // The property length asked for is one 32-bit unit, while the length returned is in
            // bytes, hence the 4.
            if (xcb_get_property_value_length(reply) >= 4) {
                m.pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
            }
            free(reply);
        }
        if (auto* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)) {
            m.x = geometry->x;
            m.y = geometry->y;
            m.width = geometry->width;
            m.height = geometry->height;
            free(geometry);
        }
        return m;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = 0, protocolsAtom_ = 0, deleteAtom_ = 0;
    bool ok_ = false;
};

// ---- one run

struct Figures {
    double cpu = 0;      // % of a core
    double wakeups = 0;  // per second
    Memory memory;
    double start = 0;  // ms to the first mapped window
};

// Figures count only when `ok` is set, which runOnce does last. For a reference row `pim` holds
// the figures of the process run in Pim's place.
struct RunResult {
    bool ok = false;
    Figures pim, bare;
    desktop_cost::MemoryBeyond beyond;
    // Text such as "880x650 at (520,215)"; main matches on this form, so the two have to change
    // together.
    std::string firstPimWindow;
};

struct Build {
    std::string name;  // empty for the build under test
    std::string path;
};

// The first entry of `builds` is the build under test: --pim replaces its path and --also appends
// further ones. The two default paths are macros that the build has to define.
struct Options {
    int runs = 3;
    double seconds = 20;
    double settle = 4;
    std::vector<Build> builds{{"", PIM_BINARY}};
    std::string bare = BARE_BINARY;
    std::vector<std::string> states;
    bool verbose = false;
};

// Returns the complete environment for spawn and creates the folders it names. A variable missing
// here is missing for the program too, as nothing is passed on from the caller except PATH.
std::vector<std::string> environment(const QString& root, const std::string& display) {
    const QStringList folders{"home", "config", "data", "cache", "runtime", "state"};
    for (const QString& f : folders) {
        QDir().mkpath(root + "/" + f);
    }
    // The runtime folder is restricted to its owner, as the XDG rules for XDG_RUNTIME_DIR demand.
    QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const char* path = getenv("PATH");
    return {
        "HOME=" + (root + "/home").toStdString(),
        "XDG_CONFIG_HOME=" + (root + "/config").toStdString(),
        "XDG_DATA_HOME=" + (root + "/data").toStdString(),
        "XDG_CACHE_HOME=" + (root + "/cache").toStdString(),
        "XDG_STATE_HOME=" + (root + "/state").toStdString(),
        "XDG_RUNTIME_DIR=" + (root + "/runtime").toStdString(),
        "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
        "DISPLAY=" + display,
        "QT_QPA_PLATFORM=xcb",
        "LANG=C.UTF-8",
    };
}

// Measures one state once, with an X server and folders of its own, so nothing carries over
// between runs. Settings are written before the launch, both programs start together, and
// measuring begins when both have a window. Failures after the launch fall through to the stops at
// the end; the result then keeps ok at false.
RunResult runOnce(const Options& options, const State& state, const std::string& pimPath) {
    RunResult result;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return result;
    }
    const std::optional<Xvfb> server = startXvfb();
    if (!server) {
        std::fprintf(stderr, "desktop_cost: Xvfb did not start\n");
        return result;
    }
    Display display(server->display);
    if (!display.ok()) {
        stop(server->pid);
        return result;
    }
    const QString pimRoot = folder.path() + "/pim";
    const QString bareRoot = folder.path() + "/bare";
    const auto pimEnv = environment(pimRoot, server->display);
    const auto bareEnv = environment(bareRoot, server->display);
    // Has to happen before the spawn, since the program reads its settings at launch, and after
    // environment(), which created the folder.
    writeSettings(pimRoot + "/config", state);

    // A reference row runs the bare program with its argument, but under Pim's environment and in
    // Pim's place, so all the measuring below applies to it unchanged.
    const Child pim = state.reference ? spawn(options.bare, pimEnv, state.reference) : spawn(pimPath, pimEnv);
    const Child bare = spawn(options.bare, bareEnv);
    const double epoch = std::chrono::duration<double>(Clock::time_point().time_since_epoch()).count();
    auto msSinceStart = [&](const Child& child, double at) {
        // Both times are seconds on the steady clock, whose default time point is zero, so a
        // window mapped at 12.50 for a child started at 12.18 took 320 ms.
        return (at - epoch - std::chrono::duration<double>(child.started.time_since_epoch()).count()) * 1000;
    };

    std::optional<double> pimMapped, bareMapped;
    std::optional<xcb_window_t> dashboard;
    const auto launched = Clock::now();
    // Gives up after 20 seconds. A state that closes the dashboard also waits for that window,
    // because the first window mapped may be a different one.
    while ((!pimMapped || !bareMapped || (state.closeDashboard && !dashboard)) &&
           secondsSince(launched) < 20) {
        for (const Display::Mapped& m : display.poll(0.05)) {
            // Windows are matched by the process id they declare; those of other processes, or
            // without an id, are ignored.
            if (m.pid == pim.pid) {
                if (!pimMapped) {
                    pimMapped = msSinceStart(pim, m.at);
                    std::ostringstream text;
                    text << m.width << "x" << m.height << " at (" << m.x << "," << m.y << ")";
                    result.firstPimWindow = text.str();
                }
                if (options.verbose) {
                    std::fprintf(stderr, "  pim maps %dx%d at (%d,%d) after %.0f ms\n", m.width, m.height,
                                 m.x, m.y, msSinceStart(pim, m.at));
                }
                // The dashboard is recognised by size alone, at least 600 by 400. If that size
                // ever shrinks below this, the closed-dashboard state runs into the timeout.
                if (m.width >= 600 && m.height >= 400) {
                    dashboard = m.window;
                }
            } else if (m.pid == bare.pid && !bareMapped) {
                bareMapped = msSinceStart(bare, m.at);
            }
        }
    }
    if (pimMapped && bareMapped && (!state.closeDashboard || dashboard)) {
        if (state.closeDashboard) {
            // poll serves as the pause here and in the two calls below: it sleeps while keeping
            // the event queue empty, and the windows it returns are dropped.
            display.poll(1.0);
            display.requestClose(*dashboard);
        }
        display.poll(options.settle);
        // The first readings come after the settling time, so the work of starting up is not
        // counted as waiting.
        const CpuReading pimCpu = cpuReading(pim.pid), bareCpu = cpuReading(bare.pid);
        const auto pimSwitches = switches(pim.pid), bareSwitches = switches(bare.pid);
        const auto from = Clock::now();
        display.poll(options.seconds);
        // Measured rather than taken from the options, since poll can return early or late; the
        // rates below are divided by the time that really passed.
        const double elapsed = secondsSince(from);
        // Checked before the second readings, because a process that has gone would yield empty
        // ones and figures that look like numbers.
        if (alive(pim.pid) && alive(bare.pid)) {
            // 0.04 s of CPU over 20 s is 0.2 % of a core. Several busy threads together can exceed
            // 100.
            result.pim.cpu = cpuBetween(pimCpu, cpuReading(pim.pid)) / elapsed * 100;
            result.bare.cpu = cpuBetween(bareCpu, cpuReading(bare.pid)) / elapsed * 100;
            result.pim.wakeups = switchesBetween(pimSwitches, switches(pim.pid)) / elapsed;
            result.bare.wakeups = switchesBetween(bareSwitches, switches(bare.pid)) / elapsed;
            result.pim.memory = memory(pim.pid);
            if (options.verbose) {
                std::fprintf(stderr, "  %s, Pim's threads:\n", state.title.c_str());
                printThreads(pim.pid, pimSwitches, elapsed);
            }
            result.bare.memory = memory(bare.pid);
            // smaps gives the real path of a mapped file, so symbolic links in the build's path
            // are resolved first; otherwise Pim's program would be counted among the libraries.
            result.beyond = desktop_cost::memoryBeyond(
                desktop_cost::memoryMap(pim.pid), desktop_cost::memoryMap(bare.pid),
                QFileInfo(QString::fromStdString(pimPath)).canonicalFilePath().toStdString());
            result.pim.start = *pimMapped;
            result.bare.start = *bareMapped;
            result.ok = true;
        } else {
            std::fprintf(stderr, "desktop_cost: a process ended during the run\n");
        }
    } else {
        std::fprintf(stderr, "desktop_cost: no window appeared in time\n");
    }
    // The programs go before the server, so they end by SIGTERM and not by losing their display.
    stop(pim.pid);
    stop(bare.pid);
    stop(server->pid);
    return result;
}

// ---- report

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count takes the mean of the middle two: 1, 2, 4, 9 gives 3. The vector arrives by
    // value, so sorting leaves the caller's order alone.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string format(const char* pattern, double value) {
    char text[32];
    // Longer results are cut to 31 characters, so this suits single figures, not sentences.
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string ratio(double pim, double bare) {
    // Avoids dividing by zero: two idle processes count as equal, and anything against an idle one
    // has no ratio.
    if (bare <= 0) {
        return pim <= 0 ? "1.00x" : "-";
    }
    return format("%.2fx", pim / bare);
}

// "a / b (ratio)", with the bound on the ratio beside it when there is one.
std::string cell(const char* pattern, double pim, double bare, double bound = 0) {
    std::string out = format(pattern, pim) + " / " + format(pattern, bare) + " (" + ratio(pim, bare);
    // cell("%.1f", 90, 50, 1.5) gives "90.0 / 50.0 (1.80x > 1.5x)". A bound of 0 leaves the
    // comparison out.
    if (bound > 0 && bare > 0) {
        out += (pim <= bound * bare ? " <= " : " > ") + format("%.1fx", bound);
    }
    return out + ")";
}

// Holds pointers into allStates() and Options::builds, so neither may change once rows exist.
// `build` is null for reference rows, and `runs` holds successful runs only.
struct Row {
    const State* state;
    const Build* build;
    std::vector<RunResult> runs;
};

// `get` is a plain function pointer, so the lambdas passed in cannot capture anything.
double medianOf(const std::vector<RunResult>& runs, double (*get)(const RunResult&)) {
    std::vector<double> v;
    for (const RunResult& r : runs) {
        v.push_back(get(r));
    }
    return median(v);
}

const char* floorName(Floor floor) {
    return floor == Floor::twoViews ? "two views" : "one view";
}

// What Pim's resident memory holds beyond the bare window's, so that a ratio
// over its bound shows what stands in the way.
void printMemoryBeyond(const std::vector<Row>& rows, bool named) {
    // The optional build column appears in the heading, the separator and each row; all three must
    // agree or the table breaks.
    std::printf(
        "\nPim's resident memory beyond the bare window's, MiB (medians):\n\n| state | look |%s beyond | "
        "over the %.1fx bound by | heap, stacks and images | libraries the bare window does not load | more "
        "of the libraries both load | Pim's program |\n|---|---|%s---|---|---|---|---|---|\n",
        named ? " build |" : "", kMemoryBound, named ? "---|" : "");
    const Row* largest = nullptr;
    for (const Row& row : rows) {
        if (row.state->reference || row.runs.empty()) {
            continue;
        }
        auto of = [&](double (*get)(const RunResult&)) { return medianOf(row.runs, get); };
        // The excess is worked out within each run and the median taken afterwards: 90 MiB against
        // 50 is 90 - 75 = 15 over. The main table compares two separate medians, so close to the
        // bound the two can differ.
        const double over =
            of([](const RunResult& r) { return r.pim.memory.rss - kMemoryBound * r.bare.memory.rss; });
        std::printf("| %s | %s |%s %.1f | %s | %.1f | %.1f | %.1f | %.1f |\n", row.state->title.c_str(),
                    row.state->dressed ? "dressed" : "plain",
                    named ? (" " + (row.build->name.empty() ? "this" : row.build->name) + " |").c_str() : "",
                    of([](const RunResult& r) { return r.beyond.total; }),
                    over > 0 ? format("%.1f", over).c_str() : "within",
                    of([](const RunResult& r) { return r.beyond.anonymous; }),
                    of([](const RunResult& r) { return r.beyond.ownLibraries; }),
                    of([](const RunResult& r) { return r.beyond.sharedLibraries; }),
                    of([](const RunResult& r) { return r.beyond.program; }));
        // Picks the state whose libraries are listed below by its first successful run, not by the
        // median.
        if (!largest || row.runs.front().beyond.total > largest->runs.front().beyond.total) {
            largest = &row;
        }
    }
    if (!largest) {
        return;
    }
    std::vector<std::pair<double, std::string>> libraries;
    for (const auto& [name, mib] : largest->runs.front().beyond.libraries) {
        libraries.emplace_back(mib, QFileInfo(QString::fromStdString(name)).fileName().toStdString());
    }
    // Sorting through reverse iterators puts the largest first; equal sizes fall back to the name.
    std::sort(libraries.rbegin(), libraries.rend());
    std::printf("\nThe largest of the libraries only Pim loads (%s, %s): ", largest->state->title.c_str(),
                largest->state->dressed ? "dressed" : "plain");
    for (std::size_t i = 0; i < libraries.size() && i < 8; ++i) {
        std::printf("%s%s %.1f", i ? ", " : "", libraries[i].second.c_str(), libraries[i].first);
    }
    std::printf(".\n");
    // The artwork's frames are kept at the artwork's own size (the renders are
    // drawn from them), and they sit in the heap column above.
    const QString walk = QFileInfo(QString::fromStdString(largest->build->path)).absolutePath() +
                         QStringLiteral("/resources/pim-walk.png");
    // Asks for the size without decoding the picture. If there is no such file beside the build
    // the size is invalid and the paragraph is left out.
    const QSize sheet = QImageReader(walk).size();
    if (sheet.isValid()) {
        // Takes half the sheet's width as the side of a square frame, at four bytes a pixel: a
        // side of 512 gives 1.0 MiB.
        const int side = sheet.width() / 2;
        std::printf(
            "Each companion frame is kept at the artwork's size, %dx%d pixels: %.1f MiB. Walking keeps the "
            "four walk frames besides the idle one; napping the nap frame; an accessory its dressed "
            "copies.\n",
            side, side, side * double(side) * 4 / (1024 * 1024));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps `i` forward, so the value is not read again as an option. A missing value ends the
        // tool with 2, as do the other usage errors.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "desktop_cost: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--runs") {
            options.runs = std::max(1, std::stoi(next()));
        } else if (arg == "--seconds") {
            options.seconds = std::max(1.0, std::stod(next()));
        } else if (arg == "--settle") {
            options.settle = std::max(0.0, std::stod(next()));
        } else if (arg == "--pim") {
            options.builds.front().path = next();
        } else if (arg == "--also") {
            const std::string value = next();
            const auto equals = value.find('=');
            // An empty name is refused because it is the mark of the build under test. The split
            // is at the first equals sign, so the path may contain more of them.
            if (equals == std::string::npos || equals == 0) {
                std::fprintf(stderr, "desktop_cost: --also wants NAME=PATH\n");
                return 2;
            }
            options.builds.push_back({value.substr(0, equals), value.substr(equals + 1)});
        } else if (arg == "--bare") {
            options.bare = next();
        } else if (arg == "--states") {
            std::istringstream list(next());
            std::string name;
            while (std::getline(list, name, ',')) {
                options.states.push_back(name);
            }
        } else if (arg == "--write-settings") {
            // For profiling by hand: the stored settings of one state into a config folder.
            const std::string name = next();
            const QString folder = QString::fromStdString(next());
            for (const State& state : allStates()) {
                // Reference rows have no settings to write, so their names are treated like
                // unknown ones and end in exit code 2.
                if (state.name == name && !state.reference) {
                    writeSettings(folder, state);
                    return 0;
                }
            }
            return 2;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--seconds S] [--settle S] [--states a,b] [--pim PATH] "
                         "[--also NAME=PATH] [--bare PATH] [--verbose]\nstates:",
                         argv[0]);
            for (const State& s : allStates()) {
                std::fprintf(stderr, " %s", s.name.c_str());
            }
            std::fprintf(stderr, "\n");
            return 2;
        }
    }
    // Writing to a closed pipe or socket then returns an error instead of ending the tool. An
    // ignored signal stays ignored across execve, so the started programs inherit this, while the
    // two handlers below revert to the default.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, stopEverything);
    signal(SIGTERM, stopEverything);

    // The states asked for, and the floors they are compared with.
    auto wanted = [&](const State& state) {
        if (options.states.empty()) {
            return true;
        }
        auto named = [&](const State& s) {
            return std::find(options.states.begin(), options.states.end(), s.name) != options.states.end();
        };
        if (named(state)) {
            return true;
        }
        // Brings in a floor that was not named: --states nap-open also runs "floor-two", without
        // which its ratio could not be given. The QWindow row is no one's floor and runs only when
        // named or when no list is given.
        return state.isFloor != Floor::none &&
               std::any_of(allStates().begin(), allStates().end(), [&](const State& s) {
                   return !s.reference && s.floor == state.isFloor && named(s);
               });
    };
    std::vector<Row> rows;
    for (const State& state : allStates()) {
        if (!wanted(state)) {
            continue;
        }
        // Floors do not depend on Pim's build, so they run once a round however many builds are
        // compared.
        if (state.reference) {
            rows.push_back({&state, nullptr, {}});
            continue;
        }
        for (const Build& build : options.builds) {
            rows.push_back({&state, &build, {}});
        }
    }
    for (int r = 0; r < options.runs; ++r) {
        std::fprintf(stderr, "desktop_cost: round %d of %d, %zu runs\n", r + 1, options.runs, rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Row& row = rows[i];
            if (options.verbose) {
                std::fprintf(stderr, "run %d/%d, %zu/%zu: %s%s%s\n", r + 1, options.runs, i + 1, rows.size(),
                             row.state->title.c_str(), row.state->dressed ? ", dressed" : "",
                             row.build && !row.build->name.empty() ? (", " + row.build->name).c_str() : "");
            }
            RunResult run = runOnce(options, *row.state, row.build ? row.build->path : std::string());
            // A failed run is dropped, and the medians rest on the others.
            if (run.ok) {
                row.runs.push_back(run);
            }
        }
    }

    std::map<Floor, double> floorCpu;
    for (const Row& row : rows) {
        if (row.state->isFloor != Floor::none && !row.runs.empty()) {
            // Read from `pim`, since the reference process ran in Pim's place. A floor without a
            // successful run gets no entry.
            floorCpu[row.state->isFloor] = medianOf(row.runs, [](const RunResult& r) { return r.pim.cpu; });
        }
    }

    const bool named = options.builds.size() > 1;
    std::printf(
        "Pim beside a bare Qt window under Xvfb, median of %d runs of %.0f s taken in turn; each cell Pim / "
        "bare (ratio) with its bound; CPU includes reaped child processes. Dressed: %s.\n\n",
        options.runs, options.seconds, kDressedLook);
    std::printf(
        "| state | look |%s CPU %% of a core | CPU to its floor | wake-ups/s | resident MiB | proportional "
        "MiB | private MiB | start to first window ms |\n|---|---|%s---|---|---|---|---|---|---|\n",
        named ? " build |" : "", named ? "---|" : "");
    bool within = true;
    std::vector<std::string> notes;
    for (const Row& row : rows) {
        const State& state = *row.state;
        const std::string look = state.reference ? "-" : state.dressed ? "dressed" : "plain";
        const std::string build = !named ? ""
                                  : row.build
                                      ? " " + (row.build->name.empty() ? "this" : row.build->name) + " |"
                                      : " - |";
        if (row.runs.empty()) {
            std::printf("| %s | %s |%s no result | | | | | | |\n", state.title.c_str(), look.c_str(),
                        build.c_str());
            // A row that could not be measured also rules out the "within its bound" verdict.
            within = false;
            continue;
        }
        const auto& runs = row.runs;
        const double cpu = medianOf(runs, [](const RunResult& r) { return r.pim.cpu; });
        const double bareCpu = medianOf(runs, [](const RunResult& r) { return r.bare.cpu; });
        const double rss = medianOf(runs, [](const RunResult& r) { return r.pim.memory.rss; });
        const double bareRss = medianOf(runs, [](const RunResult& r) { return r.bare.memory.rss; });
        const double start = medianOf(runs, [](const RunResult& r) { return r.pim.start; });
        const double bareStart = medianOf(runs, [](const RunResult& r) { return r.bare.start; });
        const bool pim = !state.reference;

        std::string cpuCell = format("%.2f", cpu) + " / " + format("%.2f", bareCpu);
        if (pim) {
            // The unrounded value is compared, so 0.204 prints as 0.20 and is still marked as over
            // 0.2.
            cpuCell += (cpu <= state.cpuBound ? " (<= " : " (> ") + format("%.1f", state.cpuBound) + ")";
        }
        std::string toFloor = state.isFloor != Floor::none ? "floor" : "-";
        std::optional<double> floorRatio;
        // count comes first because the subscript would insert a missing floor. A median of 0.60
        // over a floor of 0.50 reads "1.20x one view", followed by the bound if the state has one.
        if (pim && floorCpu.count(state.floor) && floorCpu[state.floor] > 0) {
            floorRatio = cpu / floorCpu[state.floor];
            toFloor = format("%.2fx", *floorRatio) + " " + floorName(state.floor);
            if (state.floorBound > 0) {
                toFloor += (*floorRatio <= state.floorBound ? " (<= " : " (> ") +
                           format("%.1fx", state.floorBound) + ")";
            }
        }
        std::printf("| %s | %s |%s %s | %s | %s | %s | %s | %s | %s |\n", state.title.c_str(), look.c_str(),
                    build.c_str(), cpuCell.c_str(), toFloor.c_str(),
                    cell("%.0f", medianOf(runs, [](const RunResult& r) { return r.pim.wakeups; }),
                         medianOf(runs, [](const RunResult& r) { return r.bare.wakeups; }))
                        .c_str(),
                    cell("%.1f", rss, bareRss, pim ? kMemoryBound : 0).c_str(),
                    cell("%.1f", medianOf(runs, [](const RunResult& r) { return r.pim.memory.pss; }),
                         medianOf(runs, [](const RunResult& r) { return r.bare.memory.pss; }))
                        .c_str(),
                    cell("%.1f", medianOf(runs, [](const RunResult& r) { return r.pim.memory.priv; }),
                         medianOf(runs, [](const RunResult& r) { return r.bare.memory.priv; }))
                        .c_str(),
                    cell("%.0f", start, bareStart, pim ? kStartBound : 0).c_str());
        // Reference rows are there to compare with and have no bounds of their own.
        if (!pim) {
            continue;
        }
        const std::string name = state.title + ", " + look +
                                 (named ? ", " + (row.build->name.empty() ? "this" : row.build->name) : "");
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) {
                within = false;
                notes.push_back(name + ": " + what);
            }
        };
        char bound[120];
        std::snprintf(bound, sizeof bound, "CPU %.2f %% over %.1f %%", cpu, state.cpuBound);
        // check copies the text into a string, so the same buffer can serve for the next message.
        check(cpu <= state.cpuBound, bound);
        if (state.floorBound > 0) {
            std::snprintf(bound, sizeof bound, "CPU %s the floor of %s, over %.1fx",
                          floorRatio ? ratio(cpu, floorCpu[state.floor]).c_str() : "(no floor)",
                          floorName(state.floor), state.floorBound);
            // A bound on the ratio with no floor to divide by counts as missed, and the note says
            // "(no floor)".
            check(floorRatio && *floorRatio <= state.floorBound, bound);
        }
        std::snprintf(bound, sizeof bound, "resident memory %.2fx the bare window's, over %.1fx",
                      rss / bareRss, kMemoryBound);
        check(bareRss > 0 && rss <= kMemoryBound * bareRss, bound);
        std::snprintf(bound, sizeof bound, "start %.2fx the bare window's, over %.1fx", start / bareStart,
                      kStartBound);
        check(bareStart > 0 && start <= kStartBound * bareStart, bound);
        const std::string first = runs.front().firstPimWindow;
        // Looks at the first successful run only. A first window of 200x38, or one placed at the
        // origin, is noted as not being the dashboard.
        check(first.rfind("200x38", 0) != 0 && first.find(" at (0,0)") == std::string::npos,
              "first window mapped is " + first + ", not the dashboard");
    }
    std::printf("\n%s\n", within ? "Every figure within its bound." : "Over a bound:");
    for (const std::string& note : notes) {
        std::printf("  - %s\n", note.c_str());
    }
    printMemoryBeyond(rows, named);
    std::fflush(stdout);
    // Figures are reported, not enforced: the tool fails only when it cannot measure.
    return 0;
}
