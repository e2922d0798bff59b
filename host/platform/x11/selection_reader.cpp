// Qt before Xlib: Xlib's macros (Bool, Status) break Qt's headers otherwise.
#include "platform/x11/selection_reader.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace lirra::platform::x11 {

namespace {

// An owner that answers nothing for this long has gone (Qt waits as long).
constexpr auto kStepLimit = std::chrono::seconds(5);
// Waits are cut into slices so that a cancel is heard within one.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// More than any copy needs; it bounds what an owner that never stops sending can cost.
constexpr std::size_t kMaxBytes = std::size_t{512} << 20;

Display* as_display(void* display) { return static_cast<Display*>(display); }

// The X text targets, which the toolkit offers as one "text/plain".
bool is_text_target(const std::string& name) {
  return name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT";
}

// Targets about the selection itself rather than its content.
bool is_meta_target(const std::string& name) {
  return name == "TARGETS" || name == "TIMESTAMP" || name == "MULTIPLE" || name == "SAVE_TARGETS" || name == "DELETE";
}

struct Property {
  Atom type = None;
  std::vector<std::uint8_t> bytes;
};

// Reads and deletes the property whole. Xlib hands 32-bit items as longs.
std::optional<Property> take_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, static_cast<long>(kMaxBytes / 4), True, AnyPropertyType, &type,
                         &format, &items, &after, &data) != Success)
    return std::nullopt;
  Property out{type, {}};
  if (data) {
    const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    out.bytes.assign(data, data + items * unit);
    XFree(data);
  }
  if (after > 0) return std::nullopt;  // larger than kMaxBytes
  return out;
}

}  // namespace

SelectionReader::SelectionReader(std::string display_name) : display_name_(std::move(display_name)) {}

SelectionReader::~SelectionReader() {
  if (display_) XCloseDisplay(as_display(display_));
}

void SelectionReader::cancel() { cancelled_.store(true); }

bool SelectionReader::open() {
  if (cancelled_.load()) return false;
  if (display_) return true;
  if (failed_) return false;
  Display* display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
  if (!display) {
    failed_ = true;
    return false;
  }
  // Never mapped: it only receives the selection's answers.
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window_, PropertyChangeMask);
  display_ = display;
  return true;
}

unsigned long SelectionReader::atom(const char* name) { return XInternAtom(as_display(display_), name, False); }

bool SelectionReader::wait_for(int event_type, std::chrono::steady_clock::time_point deadline, void* event_out) {
  Display* display = as_display(display_);
  auto* event = static_cast<XEvent*>(event_out);
  for (;;) {
    while (XPending(display) > 0) {
      XNextEvent(display, event);
      if (event->type == event_type && event->xany.window == window_) return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || cancelled_.load()) return false;
    const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, kWaitSlice);
    pollfd watched{ConnectionNumber(display), POLLIN, 0};
    poll(&watched, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1);
  }
}

std::optional<std::vector<std::uint8_t>> SelectionReader::convert(unsigned long target, unsigned long* type_out) {
  Display* display = as_display(display_);
  const Atom clipboard = atom("CLIPBOARD");
  const Atom property = atom("LIRRA_SELECTION");
  if (XGetSelectionOwner(display, clipboard) == None) return std::nullopt;
  // What an earlier transfer that gave up may have left behind.
  XDeleteProperty(display, window_, property);
  XConvertSelection(display, clipboard, target, property, window_, CurrentTime);
  XFlush(display);

  XEvent event;
  do {
    if (!wait_for(SelectionNotify, std::chrono::steady_clock::now() + kStepLimit, &event)) return std::nullopt;
  } while (event.xselection.selection != clipboard || event.xselection.target != target);
  if (event.xselection.property == None) return std::nullopt;  // the owner cannot give this target

  auto first = take_property(display, window_, property);
  if (!first) return std::nullopt;
  if (first->type != atom("INCR")) {
    if (type_out) *type_out = first->type;
    return std::move(first->bytes);
  }
  // A large transfer: deleting the INCR property asked for the first piece;
  // each piece read and deleted asks for the next, and an empty one ends it.
  std::vector<std::uint8_t> whole;
  for (;;) {
    const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
    do {
      if (!wait_for(PropertyNotify, deadline, &event)) return std::nullopt;
    } while (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue);
    auto piece = take_property(display, window_, property);
    if (!piece) return std::nullopt;
    if (piece->bytes.empty()) {
      if (type_out) *type_out = piece->type;
      return whole;
    }
    if (whole.size() + piece->bytes.size() > kMaxBytes) return std::nullopt;
    whole.insert(whole.end(), piece->bytes.begin(), piece->bytes.end());
  }
}

std::optional<std::vector<std::string>> SelectionReader::target_names() {
  auto bytes = convert(atom("TARGETS"), nullptr);
  if (!bytes) return std::nullopt;
  std::vector<Atom> atoms(bytes->size() / sizeof(long));
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    long value = 0;
    std::memcpy(&value, bytes->data() + i * sizeof(long), sizeof(long));
    atoms[i] = static_cast<Atom>(value);
  }
  std::vector<std::string> names;
  for (Atom target : atoms) {
    if (target == None) continue;
    char* name = XGetAtomName(as_display(display_), target);
    if (!name) continue;
    names.emplace_back(name);
    XFree(name);
  }
  return names;
}

std::optional<std::vector<std::string>> SelectionReader::formats() {
  std::lock_guard lock(mutex_);
  if (!open()) return std::nullopt;
  const auto targets = target_names();
  if (!targets) return std::nullopt;
  std::vector<std::string> out;
  bool text = false;
  for (const auto& name : *targets) {
    if (is_meta_target(name)) continue;
    if (is_text_target(name)) {
      text = true;
      continue;
    }
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  if (text && std::find(out.begin(), out.end(), "text/plain") == out.end()) out.push_back("text/plain");
  return out;
}

std::optional<std::vector<std::uint8_t>> SelectionReader::read(const std::string& format) {
  if (format == "text/plain") {
    auto text = read_text();
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
  }
  std::lock_guard lock(mutex_);
  if (!open()) return std::nullopt;
  return convert(atom(format.c_str()), nullptr);
}

std::optional<std::string> SelectionReader::read_text() {
  std::lock_guard lock(mutex_);
  if (!open()) return std::nullopt;
  const auto targets = target_names();
  if (!targets) return std::nullopt;
  const auto offered = [&](const char* name) { return std::find(targets->begin(), targets->end(), name) != targets->end(); };
  // UTF-8 first; Latin-1 STRING only from owners that offer nothing better.
  for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"}) {
    if (!offered(name)) continue;
    if (auto bytes = convert(atom(name), nullptr))
      return QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())).toStdString();
  }
  if (offered("STRING"))
    if (auto bytes = convert(XA_STRING, nullptr))
      return QString::fromLatin1(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())).toStdString();
  return std::nullopt;
}

}  // namespace lirra::platform::x11
