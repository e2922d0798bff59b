// Pictures through the Windows Imaging Component: every format whose decoder
// is installed on this machine, and PNG for what the program hands on.
#include "platform/win32/win32_platform.h"
// After <windows.h>, which these need.
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <sstream>

namespace lirra::platform::win32 {

namespace {

// A decoded picture larger than this is refused before its pixels are
// allocated: a small file can claim an enormous size.
constexpr std::uint64_t kMaxPixelBytes = 256ull << 20;

// An interface pointer that is released when it goes out of scope.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// COM for the calling thread, whichever thread that is. A thread the shell
// already entered into COM in another mode keeps it (WIC works in both).
class ComThread {
 public:
  ComThread() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComThread() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;

 private:
  HRESULT result_;
};

bool make_factory(Com<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.out())));
}

// The media types of every installed decoder ("image/png", "image/bmp", …),
// as WIC lists them: comma-separated, per decoder.
std::vector<std::string> decoder_media_types() {
  ComThread com;
  Com<IWICImagingFactory> factory;
  if (!make_factory(factory)) return {};
  Com<IEnumUnknown> decoders;
  if (FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, decoders.out()))) return {};
  std::vector<std::string> types;
  for (;;) {
    Com<IUnknown> item;
    ULONG fetched = 0;
    if (decoders->Next(1, item.out(), &fetched) != S_OK || fetched == 0) break;
    Com<IWICBitmapCodecInfo> info;
    if (FAILED(item->QueryInterface(IID_IWICBitmapCodecInfo, reinterpret_cast<void**>(info.out())))) continue;
    UINT length = 0;
    if (FAILED(info->GetMimeTypes(0, nullptr, &length)) || length == 0) continue;
    std::wstring wide(length, L'\0');
    if (FAILED(info->GetMimeTypes(length, wide.data(), &length))) continue;
    std::string list;
    for (wchar_t c : wide)
      if (c != L'\0') list.push_back(c < 0x80 ? static_cast<char>(c) : '?');  // media types are ASCII
    std::stringstream parts(list);
    for (std::string type; std::getline(parts, type, ',');) {
      while (!type.empty() && type.front() == ' ') type.erase(type.begin());
      if (!type.empty()) types.push_back(type);
    }
  }
  return types;
}

// Red and blue change places: WIC's native order is BGRA, the program's RGBA.
void swap_red_and_blue(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

}  // namespace

WicImageCodec::WicImageCodec() : media_types_(decoder_media_types()) {}

bool WicImageCodec::can_decode(const std::string& media_type) const {
  return std::find(media_types_.begin(), media_types_.end(), media_type) != media_types_.end();
}

std::optional<RgbaImage> WicImageCodec::decode(const std::vector<std::uint8_t>& data) const {
  if (data.empty() || data.size() > MAXDWORD) return std::nullopt;
  ComThread com;
  Com<IWICImagingFactory> factory;
  if (!make_factory(factory)) return std::nullopt;
  Com<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()))))
    return std::nullopt;
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())))
    return std::nullopt;
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.out()))) return std::nullopt;
  UINT width = 0, height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) return std::nullopt;
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  if (bytes > kMaxPixelBytes) return std::nullopt;
  // Straight (not premultiplied) alpha, as the program's pictures have it.
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return std::nullopt;
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(bytes));
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bytes), image.pixels.data())))
    return std::nullopt;
  swap_red_and_blue(image.pixels);
  return image;
}

std::optional<std::vector<std::uint8_t>> WicImageCodec::encode_png(const RgbaImage& image) const {
  const std::uint64_t bytes = std::uint64_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || bytes > kMaxPixelBytes || image.pixels.size() < bytes)
    return std::nullopt;
  std::vector<std::uint8_t> bgra(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
  swap_red_and_blue(bgra);

  ComThread com;
  Com<IWICImagingFactory> factory;
  if (!make_factory(factory)) return std::nullopt;
  Com<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out()))) return std::nullopt;
  Com<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)))
    return std::nullopt;
  Com<IWICBitmapFrameEncode> frame;
  if (FAILED(encoder->CreateNewFrame(frame.out(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(image.width, image.height)))
    return std::nullopt;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  // The encoder may answer another format it would rather take; then the
  // pixels as they are would be misread, so nothing is written.
  if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) return std::nullopt;
  if (FAILED(frame->WritePixels(image.height, image.width * 4, static_cast<UINT>(bgra.size()), bgra.data())) ||
      FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return std::nullopt;

  STATSTG status{};
  if (FAILED(stream->Stat(&status, STATFLAG_NONAME))) return std::nullopt;
  HGLOBAL memory = nullptr;
  if (FAILED(GetHGlobalFromStream(stream.get(), &memory))) return std::nullopt;
  const auto size = static_cast<std::size_t>(status.cbSize.QuadPart);
  if (size == 0 || size > GlobalSize(memory)) return std::nullopt;
  const auto* start = static_cast<const std::uint8_t*>(GlobalLock(memory));
  if (!start) return std::nullopt;
  std::vector<std::uint8_t> png(start, start + size);
  GlobalUnlock(memory);
  return png;
}

}  // namespace lirra::platform::win32
