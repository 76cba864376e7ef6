// Starts a windowed program and watches its window from outside, through the X server, so the
// program needs nothing added for the benchmark:
//   - mapped: the moment its top-level window is mapped (the program shows it);
//   - every time the window's contents are drawn (DAMAGE events), a hash of its pixels;
//   - settled: the picture has not changed for the settle time and the program with all its
//     descendants used less than the idle share of one core over that time, so nothing is
//     still being worked out that could change the picture;
//   - drawn: the first moment the window showed the picture it shows once settled;
//   - the proportional set size (smaps_rollup) of the program and all its descendants (the
//     web view's helper processes) once settled.
// Then it ends the program with SIGTERM and waits until every one of those processes is gone.
//
// With --window-of PID the window watched is the next one that the running process PID shows
// because of the program (a program that asks a running copy for a window, such as a link
// picker): its drawing and that process's work count instead; at the end the window is closed
// as its close button would (WM_DELETE_WINDOW), the program is waited for, and PID is left
// running.
//
// The hash leaves out a strip at the window's right edge: an overlay scrollbar shows there
// when the page's height changes and fades by itself a moment later.
//
//   window_watch [--settle MS] [--idle PERCENT] [--timeout MS] [--window-of PID] result.json
//                -- program [args...]
//
// Times are milliseconds from just before the fork that starts the program. With
// WINDOW_WATCH_FRAMES=<dir> every picture read is also written there as a PPM file, to see
// what was counted as drawn.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kScrollbarStrip = 16;  // pixels at the right edge left out of the hash

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The pid a top-level window says it belongs to (_NET_WM_PID), or 0.
pid_t windowPid(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    XFree(data);
  }
  return pid;
}

const char* frameDirectory = nullptr;
int frameNumber = 0;

void keepPicture(XImage* image, double atMs) {
  char name[64];
  std::snprintf(name, sizeof name, "/frame-%02d-%.0fms.ppm", frameNumber++, atMs);
  std::ofstream out(std::string(frameDirectory) + name, std::ios::binary);
  out << "P6\n" << image->width << " " << image->height << "\n255\n";
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const char rgb[3] = {static_cast<char>((pixel >> 16) & 0xFF), static_cast<char>((pixel >> 8) & 0xFF),
                           static_cast<char>(pixel & 0xFF)};
      out.write(rgb, 3);
    }
  }
}

// FNV-1a over the window's pixels; 0 when the picture could not be read.
std::uint64_t pictureHash(Display* display, Window window, double atMs) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return 0;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return 0;
  std::uint64_t hash = 1469598103934665603ULL;
  const int width = image->width > kScrollbarStrip ? image->width - kScrollbarStrip : image->width;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (image->bits_per_pixel / 8);
  for (int y = 0; y < image->height; ++y) {
    const auto* row =
        reinterpret_cast<const unsigned char*>(image->data) + static_cast<std::size_t>(y) * image->bytes_per_line;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      hash ^= row[i];
      hash *= 1099511628211ULL;
    }
  }
  if (frameDirectory) keepPicture(image, atMs);
  XDestroyImage(image);
  return hash == 0 ? 1 : hash;
}

// Fields of /proc/<pid>/stat after the command name: state is [0], ppid [1], utime [11],
// stime [12].
std::vector<std::string> statFields(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos || close + 2 >= text.size()) return fields;
  std::istringstream rest(text.substr(close + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

struct ProcessInfo {
  pid_t ppid = 0;
  long cpuTicks = 0;
  bool zombie = false;
};

std::map<pid_t, ProcessInfo> processes() {
  std::map<pid_t, ProcessInfo> result;
  DIR* proc = opendir("/proc");
  if (!proc) return result;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const std::vector<std::string> fields = statFields(entry->d_name);
    if (fields.size() < 13) continue;
    ProcessInfo info;
    info.ppid = static_cast<pid_t>(std::atol(fields[1].c_str()));
    info.cpuTicks = std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
    info.zombie = fields[0] == "Z" || fields[0] == "X";
    result[static_cast<pid_t>(pid)] = info;
  }
  closedir(proc);
  return result;
}

// The process and every process below it.
std::vector<pid_t> processTree(pid_t root, const std::map<pid_t, ProcessInfo>& all) {
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, info] : all) {
      if (info.ppid == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

// CPU time used so far by the process and everything below it, in milliseconds.
double treeCpuMs(pid_t root) {
  const std::map<pid_t, ProcessInfo> all = processes();
  long ticks = 0;
  for (pid_t pid : processTree(root, all)) {
    const auto it = all.find(pid);
    if (it != all.end()) ticks += it->second.cpuTicks;
  }
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string processName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Pss of a process in KiB from smaps_rollup, or -1.
long pssKib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return -1;
}

bool alive(pid_t pid) {
  const std::vector<std::string> fields = statFields(std::to_string(pid));
  return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  double settleMs = 2000, idlePercent = 10, timeoutMs = 120000;
  pid_t owner = 0;  // --window-of
  std::string resultPath;
  int programArg = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--settle" && i + 1 < argc) {
      settleMs = std::atof(argv[++i]);
    } else if (arg == "--idle" && i + 1 < argc) {
      idlePercent = std::atof(argv[++i]);
    } else if (arg == "--timeout" && i + 1 < argc) {
      timeoutMs = std::atof(argv[++i]);
    } else if (arg == "--window-of" && i + 1 < argc) {
      owner = static_cast<pid_t>(std::atol(argv[++i]));
    } else if (arg == "--") {
      programArg = i + 1;
      break;
    } else {
      resultPath = arg;
    }
  }
  if (resultPath.empty() || programArg == 0 || programArg >= argc) {
    std::fprintf(stderr,
                 "usage: %s [--settle MS] [--idle PERCENT] [--timeout MS] [--window-of PID] result.json -- "
                 "program [args...]\n",
                 argv[0]);
    return 2;
  }
  frameDirectory = std::getenv("WINDOW_WATCH_FRAMES");

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_watch: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignoreXErrors);
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "window_watch: the X server has no DAMAGE extension\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = nowMs();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[programArg], argv + programArg);
    std::perror("exec");
    _exit(127);
  }

  // Whose window is watched, and whose work must have settled.
  const pid_t shower = owner ? owner : child;
  Window window = 0;
  Damage damage = 0;
  double mappedMs = -1;
  std::vector<std::pair<double, std::uint64_t>> frames;  // every picture change
  std::deque<std::pair<double, double>> cpu;             // (time, CPU used so far), recent
  double nextCpuSample = 0;
  bool exited = false;
  double settledMs = -1;
  std::string failure;

  const int fd = ConnectionNumber(display);
  for (;;) {
    const double now = nowMs() - start;
    if (window && now >= nextCpuSample) {
      cpu.emplace_back(now, treeCpuMs(shower));
      nextCpuSample = now + 100;
      while (cpu.size() > 2 && cpu[1].first <= now - settleMs) cpu.pop_front();
    }
    if (window && now - frames.back().first >= settleMs && cpu.size() >= 2 &&
        cpu.back().first - cpu.front().first >= settleMs * 0.9) {
      const double used = cpu.back().second - cpu.front().second;
      const double span = cpu.back().first - cpu.front().first;
      if (used <= span * idlePercent / 100) {
        settledMs = now;
        break;
      }
    }
    if (now >= timeoutMs) {
      failure = window ? "the window never settled" : "no window was shown";
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) {
      exited = true;
      failure = "the program ended before its window settled";
      break;
    }
    if (!XPending(display)) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 20);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !window) {
      const Window mapped = event.xmap.window;
      if (windowPid(display, mapped) != shower) continue;
      window = mapped;
      mappedMs = nowMs() - start;
      damage = XDamageCreate(display, window, XDamageReportNonEmpty);
      frames.emplace_back(mappedMs, pictureHash(display, window, mappedMs));
    } else if (window && event.type == damageEvent + XDamageNotify) {
      // Take everything damaged so far, then read the picture once.
      XDamageSubtract(display, damage, None, None);
      while (XPending(display)) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type != damageEvent + XDamageNotify) break;
        XNextEvent(display, &next);
      }
      const double seen = nowMs() - start;
      const std::uint64_t hash = pictureHash(display, window, seen);
      if (hash != 0 && frames.back().second != hash) frames.emplace_back(seen, hash);
    }
  }

  // The first moment the final picture was on screen.
  double drawnMs = -1;
  if (failure.empty()) {
    for (const auto& [at, hash] : frames) {
      if (hash == frames.back().second) {
        drawnMs = at;
        break;
      }
    }
  }

  const std::vector<pid_t> tree = processTree(shower, processes());
  long total = 0;
  std::ostringstream list;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const long pss = pssKib(tree[i]);
    if (pss > 0) total += pss;
    list << (i ? "," : "") << "{\"pid\":" << tree[i] << ",\"name\":" << jsonText(processName(tree[i]))
         << ",\"pssKib\":" << pss << "}";
  }

  if (owner) {
    // Close the window the running process showed; the program that asked for it then ends.
    if (window) {
      XEvent close{};
      close.xclient.type = ClientMessage;
      close.xclient.window = window;
      close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      close.xclient.format = 32;
      close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
      close.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, window, False, NoEventMask, &close);
      XFlush(display);
    }
    const double waitBy = nowMs() + 10000;
    while (!exited && nowMs() < waitBy) {
      if (waitpid(child, nullptr, WNOHANG) == child) exited = true;
      if (!exited) usleep(5000);
    }
    if (!exited) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  // End the program and wait until its whole tree is gone.
  if (!exited) kill(child, SIGTERM);
  const double endBy = nowMs() + 10000;
  bool gone = false;
  while (!gone && nowMs() < endBy) {
    if (!exited && waitpid(child, nullptr, WNOHANG) == child) exited = true;
    gone = exited;
    // The running process of --window-of and its helpers stay.
    for (std::size_t i = 1; !owner && gone && i < tree.size(); ++i) gone = !alive(tree[i]);
    if (!gone) usleep(5000);
  }
  if (!gone && !owner) {
    for (pid_t pid : tree) kill(pid, SIGKILL);
    if (!exited) waitpid(child, nullptr, 0);
  }

  std::ofstream out(resultPath);
  out << "{\"ok\":" << (failure.empty() ? "true" : "false") << ",\"failure\":" << jsonText(failure)
      << ",\"mappedMs\":" << mappedMs << ",\"drawnMs\":" << drawnMs << ",\"settledMs\":" << settledMs
      << ",\"pssKib\":" << total << ",\"processes\":[" << list.str() << "],\"frameTimes\":[";
  for (std::size_t i = 0; i < frames.size(); ++i) out << (i ? "," : "") << frames[i].first;
  out << "]}\n";
  XCloseDisplay(display);
  return failure.empty() ? 0 : 1;
}
