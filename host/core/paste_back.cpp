#include "core/paste_back.h"

#include <algorithm>
#include <fstream>

#include "core/base64.h"
#include "core/file_name_rule.h"

namespace lirra {

namespace {

bool is_png(const Bytes& bytes) {
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::equal(signature, signature + 8, bytes.begin());
}

bool write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// The picture as PNG for applications that take a bitmap rather than a file;
// nothing when the bytes are not a picture the codec knows.
std::optional<Bytes> png_of(const Bytes& bytes, const platform::ImageCodec& codec) {
  if (is_png(bytes)) return bytes;
  const auto image = codec.decode(bytes);
  if (!image) return std::nullopt;
  return codec.encode_png(*image);
}

// Places the content; an error text on failure.
std::optional<std::string> place(const Json& args, PasteServices& services) {
  if (auto text = args.find("text"); text != args.end() && text->is_string()) {
    if (!services.clipboard.write_text(text->get<std::string>())) return kClipboardFailure;
    return std::nullopt;
  }
  auto base64 = args.find("base64");
  if (base64 == args.end() || !base64->is_string()) return kClipboardFailure;
  auto decoded = base64_decode(base64->get<std::string>());
  if (auto* fault = std::get_if<std::string>(&decoded)) return *fault;
  const Bytes& bytes = std::get<Bytes>(decoded);
  const auto folder = services.fresh_folder ? services.fresh_folder() : std::nullopt;
  if (!folder) return kClipboardFailure;
  std::optional<std::string> name;
  if (auto given = args.find("name"); given != args.end() && given->is_string()) name = given->get<std::string>();
  const auto path = paste_file_path(*folder, name);
  if (!write_file(path, bytes)) return kClipboardFailure;
  if (!services.clipboard.write_file(path, png_of(bytes, services.codec))) return kClipboardFailure;
  return std::nullopt;
}

// Places the content and marks its change as the program's own, with the
// watcher held off in between.
std::optional<std::string> place_as_own(const Json& args, State& state, PasteServices& services) {
  state.own_writes.fetch_add(1);
  auto failure = place(args, services);
  if (!failure) state.last_paste_seq.store(services.clipboard.sequence(), std::memory_order_relaxed);
  state.own_writes.fetch_sub(1);
  return failure;
}

}  // namespace

std::filesystem::path paste_file_path(const std::filesystem::path& folder, const std::optional<std::string>& name) {
  return folder / clean_file_name(name.value_or(kDefaultPasteName));
}

CommandResult pick_paste(const Json& args, State& state, PasteServices& services) {
  // Quick Pick must be gone before the target comes to the front.
  const bool place_first = services.place_before_hiding || services.keys == nullptr;
  if (!place_first && services.hide_pick) services.hide_pick();
  if (auto failure = place_as_own(args, state, services)) {
    if (place_first && services.hide_pick) services.hide_pick();
    return CommandResult::error(*failure);
  }
  // Nothing can type here: the content waits on the clipboard and Quick Pick
  // stays to tell the user to paste it themselves.
  if (services.keys == nullptr) return CommandResult::ok(false);
  if (place_first && services.hide_pick) services.hide_pick();
  const auto target = state.paste_target.get();
  if (!target) return CommandResult::ok(false);
  // A target that no longer exists is simply not activated; the keystroke
  // goes to whatever is in front.
  if (services.windows) services.windows->activate(*target);
  if (services.wait) services.wait(kPasteActivationDelay);
  return CommandResult::ok(services.keys != nullptr && services.keys->type_paste_shortcut());
}

CommandResult copy_to_clipboard(const Json& args, State& state, PasteServices& services) {
  if (auto failure = place_as_own(args, state, services)) return CommandResult::error(*failure);
  return CommandResult::ok();
}

}  // namespace lirra
