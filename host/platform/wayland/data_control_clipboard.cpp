#include "platform/wayland/data_control_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <cerrno>
#include <chrono>
#include <thread>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace lirra::platform::wayland {

// The two protocols differ only in their names.
#define LIRRA_DATA_CONTROL(Name, prefix)                                                              \
  struct Name {                                                                                       \
    using Manager = prefix##_manager_v1;                                                              \
    using Device = prefix##_device_v1;                                                                \
    using Offer = prefix##_offer_v1;                                                                  \
    using Source = prefix##_source_v1;                                                                \
    using DeviceListener = prefix##_device_v1_listener;                                               \
    using OfferListener = prefix##_offer_v1_listener;                                                 \
    using SourceListener = prefix##_source_v1_listener;                                               \
    static constexpr const wl_interface* kManager = &prefix##_manager_v1_interface;                   \
    static Device* get_device(Manager* m, wl_seat* s) { return prefix##_manager_v1_get_data_device(m, s); } \
    static Source* create_source(Manager* m) { return prefix##_manager_v1_create_data_source(m); }     \
    static void add_listener(Device* d, const DeviceListener* l, void* data) {                        \
      prefix##_device_v1_add_listener(d, l, data);                                                    \
    }                                                                                                 \
    static void add_listener(Offer* o, const OfferListener* l, void* data) {                          \
      prefix##_offer_v1_add_listener(o, l, data);                                                     \
    }                                                                                                 \
    static void add_listener(Source* s, const SourceListener* l, void* data) {                        \
      prefix##_source_v1_add_listener(s, l, data);                                                    \
    }                                                                                                 \
    static void set_selection(Device* d, Source* s) { prefix##_device_v1_set_selection(d, s); }        \
    static void offer_format(Source* s, const char* type) { prefix##_source_v1_offer(s, type); }       \
    static void receive(Offer* o, const char* type, int fd) { prefix##_offer_v1_receive(o, type, fd); } \
    static void destroy(Offer* o) { prefix##_offer_v1_destroy(o); }                                    \
    static void destroy(Source* s) { prefix##_source_v1_destroy(s); }                                  \
    static void destroy(Device* d) { prefix##_device_v1_destroy(d); }                                  \
    static void destroy(Manager* m) { prefix##_manager_v1_destroy(m); }                                \
  };

LIRRA_DATA_CONTROL(ExtDataControl, ext_data_control)
LIRRA_DATA_CONTROL(WlrDataControl, zwlr_data_control)
#undef LIRRA_DATA_CONTROL

namespace {

template <class Protocol>
class DataControlClipboard final : public Clipboard {
 public:
  // `connection` must not have started its event thread yet; its manager
  // global is bound here. ok() tells whether the compositor offers it.
  explicit DataControlClipboard(Connection& connection);
  ~DataControlClipboard() override;
  bool ok() const { return device_ != nullptr; }

  std::uint32_t sequence() const override { return number_.load(std::memory_order_relaxed); }
  // The owner's formats all arrive with one offer: nothing to wait for.
  std::chrono::milliseconds settle_delay() const override { return std::chrono::milliseconds{0}; }
  bool notify_changes(std::function<void()> changed) override;
  std::optional<std::vector<std::string>> formats() override;
  std::optional<std::vector<std::uint8_t>> read(const std::string& format) override;
  std::optional<std::string> read_text() override;
  bool write_text(const std::string& text) override;
  bool write_file(const std::filesystem::path& file, const std::optional<std::vector<std::uint8_t>>& png) override;
  void close() override;

 private:
  using Manager = typename Protocol::Manager;
  using Device = typename Protocol::Device;
  using Offer = typename Protocol::Offer;
  using Source = typename Protocol::Source;
  using Formats = std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>>;

  static void on_data_offer(void* data, Device* device, Offer* offer);
  static void on_selection(void* data, Device* device, Offer* offer);
  static void on_primary_selection(void* data, Device* device, Offer* offer);
  static void on_finished(void* data, Device* device);
  static void on_offer(void* data, Offer* offer, const char* mime_type);
  static void on_send(void* data, Source* source, const char* mime_type, std::int32_t fd);
  static void on_cancelled(void* data, Source* source);

  // Places `formats` as the new selection and waits until the compositor has
  // made it the selection (the change is counted when this returns).
  bool place(Formats formats);

  Connection& connection_;
  Manager* manager_ = nullptr;
  Device* device_ = nullptr;
  // Offers introduced but not yet named as a selection, with their formats.
  std::map<Offer*, std::vector<std::string>> introduced_;
  Offer* current_ = nullptr;
  std::vector<std::string> current_formats_;
  std::map<Source*, Formats> sources_;
  std::atomic<std::uint32_t> number_{0};
  std::function<void()> changed_;
  std::atomic<bool> closed_{false};
};

// Longest wait for an owner to hand over one format; a stuck owner costs one
// change, never the watcher.
constexpr auto kReadLimit = std::chrono::seconds(5);
// The largest format read: above every clip limit (a picture is at most
// 15 MiB), so that a runaway owner cannot fill the memory.
constexpr std::size_t kReadCap = 64u << 20;
constexpr auto kPlaceLimit = std::chrono::seconds(2);

// Text as applications ask for it, the UTF-8 names first.
const char* const kTextFormats[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};

bool offers(const std::vector<std::string>& formats, const std::string& name) {
  return std::find(formats.begin(), formats.end(), name) != formats.end();
}

// Reads the pipe to its end, within the time limit and the size cap.
std::optional<std::vector<std::uint8_t>> drain(int fd, const std::atomic<bool>& closed) {
  std::vector<std::uint8_t> out;
  const auto give_up = std::chrono::steady_clock::now() + kReadLimit;
  std::uint8_t buffer[65536];
  for (;;) {
    if (closed.load()) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return out;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    if (out.size() + static_cast<std::size_t>(got) > kReadCap) return std::nullopt;
    out.insert(out.end(), buffer, buffer + got);
  }
}

// Hands the bytes to a reader on a thread of its own, so that a slow reader
// never holds the connection's event thread.
void serve(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  std::thread([fd, bytes = std::move(bytes)] {
    // The reader may take its time; a blocking write is fine here.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::size_t sent = 0;
    while (sent < bytes->size()) {
      const ssize_t wrote = ::write(fd, bytes->data() + sent, bytes->size() - sent);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  }).detach();
}

}  // namespace

template <class P>
DataControlClipboard<P>::DataControlClipboard(Connection& connection) : connection_(connection) {
  if (!connection_.seat()) return;
  manager_ = static_cast<Manager*>(connection_.bind(P::kManager, 1));
  if (!manager_) return;
  static const typename P::DeviceListener listener = {&on_data_offer, &on_selection, &on_finished,
                                                      &on_primary_selection};
  device_ = P::get_device(manager_, connection_.seat());
  P::add_listener(device_, &listener, this);
  // The first selection arrives now: whatever is on the clipboard at start.
  connection_.roundtrip();
}

template <class P>
DataControlClipboard<P>::~DataControlClipboard() {
  close();
  std::lock_guard guard(connection_.lock());
  for (auto& [offer, formats] : introduced_) P::destroy(offer);
  if (current_) P::destroy(current_);
  for (auto& [source, formats] : sources_) P::destroy(source);
  if (device_) P::destroy(device_);
  if (manager_) P::destroy(manager_);
}

template <class P>
void DataControlClipboard<P>::on_data_offer(void* data, Device*, Offer* offer) {
  auto* self = static_cast<DataControlClipboard*>(data);
  static const typename P::OfferListener listener = {&on_offer};
  self->introduced_[offer];
  P::add_listener(offer, &listener, self);
}

template <class P>
void DataControlClipboard<P>::on_offer(void* data, Offer* offer, const char* mime_type) {
  auto* self = static_cast<DataControlClipboard*>(data);
  if (auto it = self->introduced_.find(offer); it != self->introduced_.end()) it->second.emplace_back(mime_type);
}

template <class P>
void DataControlClipboard<P>::on_selection(void* data, Device*, Offer* offer) {
  auto* self = static_cast<DataControlClipboard*>(data);
  if (self->current_) P::destroy(self->current_);
  self->current_ = offer;
  self->current_formats_.clear();
  if (auto it = self->introduced_.find(offer); it != self->introduced_.end()) {
    self->current_formats_ = std::move(it->second);
    self->introduced_.erase(it);
  }
  self->number_.fetch_add(1, std::memory_order_relaxed);
  if (self->changed_) self->changed_();
}

template <class P>
void DataControlClipboard<P>::on_primary_selection(void* data, Device*, Offer* offer) {
  // The middle-click selection is not the clipboard: its offers are let go.
  auto* self = static_cast<DataControlClipboard*>(data);
  if (!offer) return;
  self->introduced_.erase(offer);
  P::destroy(offer);
}

template <class P>
void DataControlClipboard<P>::on_finished(void* data, Device* device) {
  // The seat went away: nothing more will come on this device.
  auto* self = static_cast<DataControlClipboard*>(data);
  P::destroy(device);
  self->device_ = nullptr;
}

template <class P>
void DataControlClipboard<P>::on_send(void* data, Source* source, const char* mime_type, std::int32_t fd) {
  auto* self = static_cast<DataControlClipboard*>(data);
  auto it = self->sources_.find(source);
  if (it == self->sources_.end()) {
    ::close(fd);
    return;
  }
  auto format = it->second.find(mime_type);
  if (format == it->second.end()) {
    ::close(fd);
    return;
  }
  serve(fd, format->second);
}

template <class P>
void DataControlClipboard<P>::on_cancelled(void* data, Source* source) {
  auto* self = static_cast<DataControlClipboard*>(data);
  self->sources_.erase(source);
  P::destroy(source);
}

template <class P>
bool DataControlClipboard<P>::notify_changes(std::function<void()> changed) {
  std::lock_guard guard(connection_.lock());
  changed_ = std::move(changed);
  return true;
}

template <class P>
std::optional<std::vector<std::string>> DataControlClipboard<P>::formats() {
  if (closed_.load()) return std::nullopt;
  std::lock_guard guard(connection_.lock());
  if (!device_) return std::nullopt;
  return current_formats_;
}

template <class P>
std::optional<std::vector<std::uint8_t>> DataControlClipboard<P>::read(const std::string& format) {
  if (closed_.load()) return std::nullopt;
  int ends[2];
  {
    std::lock_guard guard(connection_.lock());
    if (!device_ || !current_ || !offers(current_formats_, format) || connection_.stopped()) return std::nullopt;
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    P::receive(current_, format.c_str(), ends[1]);
    connection_.flush();
  }
  // The request carries its own copy of the write end.
  ::close(ends[1]);
  auto bytes = drain(ends[0], closed_);
  ::close(ends[0]);
  return bytes;
}

template <class P>
std::optional<std::string> DataControlClipboard<P>::read_text() {
  const auto offered = formats();
  if (!offered) return std::nullopt;
  for (const char* name : kTextFormats) {
    if (!offers(*offered, name)) continue;
    auto bytes = read(name);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  return std::nullopt;
}

template <class P>
bool DataControlClipboard<P>::place(Formats formats) {
  if (closed_.load()) return false;
  std::unique_lock held(connection_.lock());
  if (!device_ || connection_.stopped()) return false;
  static const typename P::SourceListener listener = {&on_send, &on_cancelled};
  Source* source = P::create_source(manager_);
  P::add_listener(source, &listener, this);
  for (const auto& [name, bytes] : formats) P::offer_format(source, name.c_str());
  sources_.emplace(source, std::move(formats));
  P::set_selection(device_, source);
  // Once the compositor has answered, our own selection has come back as the
  // current one and its change is counted: the caller can mark it as ours.
  if (!connection_.sync(held, kPlaceLimit)) return false;
  return sources_.count(source) > 0;
}

template <class P>
bool DataControlClipboard<P>::write_text(const std::string& text) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  Formats formats;
  for (const char* name : kTextFormats) formats.emplace(name, bytes);
  return place(std::move(formats));
}

template <class P>
bool DataControlClipboard<P>::write_file(const std::filesystem::path& file,
                                         const std::optional<std::vector<std::uint8_t>>& png) {
  // The file as a URI, each byte outside the unreserved set percent-encoded.
  std::string uri = "file://";
  static const char* const kHex = "0123456789ABCDEF";
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  auto bytes_of = [](const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  };
  Formats formats;
  // The file list for file managers and editors that take files, GNOME's
  // form of it, and the picture itself for everything else.
  formats.emplace("text/uri-list", bytes_of(uri + "\r\n"));
  formats.emplace("x-special/gnome-copied-files", bytes_of("copy\n" + uri));
  if (png) formats.emplace("image/png", std::make_shared<const std::vector<std::uint8_t>>(*png));
  return place(std::move(formats));
}

template <class P>
void DataControlClipboard<P>::close() {
  closed_.store(true);
}

template <class P>
std::unique_ptr<Clipboard> make(Connection& connection) {
  auto clipboard = std::make_unique<DataControlClipboard<P>>(connection);
  if (!clipboard->ok()) return nullptr;
  return clipboard;
}

std::unique_ptr<Clipboard> make_data_control_clipboard(Connection& connection, DataControl protocol) {
  return protocol == DataControl::Ext ? make<ExtDataControl>(connection) : make<WlrDataControl>(connection);
}

}  // namespace lirra::platform::wayland
