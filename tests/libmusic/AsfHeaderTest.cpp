// WMA (ASF) headers as the media reader layer sees them, and the layer's
// reader objects: open, attribute and media-type calls with their size
// protocols and status codes.
#include "Handle.h"
#include "MediaBuilders.h"
#include "MusicTestSupport.h"
#include "StringUtil.h"
#include "media/AsfHeader.h"
#include "media/ComRef.h"
#include "media/MediaFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace libmusic::media;
using namespace musictest;

namespace {

// The bytes are served from memory to the full description reader; the HRESULT and the filled
// description are both returned to the case.
HRESULT Describe(const std::string& bytes, CMediaDescription* d) {
  CMemorySource source(bytes);
  return ReadMediaDescription(source, d);
}

std::wstring Text(const CMediaDescription& d, const wchar_t* name) {
  const MediaAttribute* a = d.Find(name);
  // A missing attribute shows as a marker in the failure message instead of an empty string.
  return a ? AttributeString(*a) : L"<absent>";
}

std::uint64_t Number(const CMediaDescription& d, const wchar_t* name) {
  const MediaAttribute* a = d.Find(name);
  std::uint64_t v = 0;
  // Copies at most 8 bytes into a zeroed value, so on a little-endian host a 4-byte value such as
  // LE32(4) reads as 4. An absent or empty attribute gives 0.
  if (a) std::memcpy(&v, a->value.data(), std::min<size_t>(8, a->value.size()));
  return v;
}

// Tags are placed in the content description, the extended content (type 0 strings, type 3 DWORD,
// type 2 BOOL) and a metadata library inside the header extension. An Author in the library adds
// to the one in the content description. The 70000-byte picture is longer than the 65535 bytes a
// WORD length can state.
const std::vector<std::string> kTags = {
    AsfContentDescription(L"曲のタイトル", L"First Artist"),
    AsfExtendedContent({{L"WM/AlbumTitle", 0, Utf16LE(L"Album W", false, true)},
                        {L"WM/Genre", 0, Utf16LE(L"Jazz", false, true)},
                        {L"WM/TrackNumber", 3, LE32(4)},
                        {L"IsVBR", 2, LE32(1)}}),
    AsfHeaderExtension({AsfMetadataLibrary({{L"Author", 0, Utf16LE(L"Second", false, true)},
                                            {L"WM/Picture", 1, std::string(70000, '\x33')}})}),
};

}  // namespace

TEST(AsfHeader, ObjectsGiveAttributesAndTheAudioStream) {
  CMediaDescription d;
  ASSERT_EQ(S_OK, Describe(SimpleWma(kTags), &d));
  EXPECT_EQ(L"曲のタイトル", Text(d, kAttrTitle));
  EXPECT_EQ(L"Album W", Text(d, kAttrAlbumTitle));
  EXPECT_EQ(L"Jazz", Text(d, kAttrGenre));
  EXPECT_EQ(4u, Number(d, kAttrTrackNumber));
  EXPECT_EQ(1u, Number(d, kAttrIsVBR));
  // Both Author entries, from two different objects, are kept under one name.
  EXPECT_EQ(2u, d.IndicesOf(kAttrAuthor).size());
  EXPECT_FALSE(d.Has(L"WM/Picture"));  // too large to keep
  // Play duration minus the preroll of 3000 ms.
  EXPECT_EQ(30000000u, Number(d, kAttrDuration));
  EXPECT_EQ(128000u, Number(d, kAttrBitrate));
  EXPECT_EQ(0u, Number(d, kAttrIsProtected));
  ASSERT_EQ(1u, d.Streams().size());
  EXPECT_TRUE(IsEqualGUID(WMMEDIASUBTYPE_WMAudioV8, d.Streams()[0].subtype));
  EXPECT_EQ(sizeof(WAVEFORMATEX) + 10, d.Streams()[0].format.size());
}

TEST(AsfHeader, EncryptionMarksTheFileProtected) {
  CMediaDescription d;
  // The full reader refuses protected content. The ASF reader below it succeeds and only marks the
  // description, with the IsProtected attribute set to 1.
  EXPECT_EQ(NS_E_PROTECTED_CONTENT, Describe(SimpleWma({AsfContentEncryption()}), &d));
  CMemorySource source(SimpleWma({AsfContentEncryption()}));
  CMediaDescription raw;
  ASSERT_EQ(S_OK, ReadAsfDescription(source, &raw));
  EXPECT_TRUE(raw.IsProtected());
  EXPECT_EQ(1u, Number(raw, kAttrIsProtected));
}

TEST(AsfHeader, EveryStreamCounts) {
  CMediaDescription d;
  // The added video stream (number 2) sits beside SimpleWma's audio stream and is listed second.
  ASSERT_EQ(S_OK, Describe(SimpleWma({AsfVideoStream(2)}), &d));
  ASSERT_EQ(2u, d.Streams().size());
  EXPECT_TRUE(IsEqualGUID(WMMEDIATYPE_Video, d.Streams()[1].type));
}

TEST(AsfHeader, BrokenHeadersAreRefused) {
  CMediaDescription d;
  // No file properties.
  EXPECT_EQ(NS_E_INVALID_INPUT_FORMAT,
            Describe(AsfHeader({AsfAudioStream(1, 0x161, 2, 44100, 16000)}), &d));
  // An object larger than the header.
  std::string wma = SimpleWma({});
  // The header object is a 16-byte GUID, an 8-byte size, a 4-byte count and 2 reserved bytes, so
  // byte 30 starts the first child, and 30 + 16 is that child's size field. 0xFFFFFF is far past
  // the header.
  wma.replace(30 + 16, 8, LE64(0xFFFFFF));
  EXPECT_EQ(NS_E_INVALID_INPUT_FORMAT, Describe(wma, &d));
  // A header larger than the file.
  wma = SimpleWma({});
  // Offset 16 is the header's own size; setting it one byte past the file's end is enough to
  // refuse it.
  wma.replace(16, 8, LE64(wma.size() + 1));
  EXPECT_EQ(NS_E_INVALID_INPUT_FORMAT, Describe(wma, &d));
}

TEST(AsfCorruption, TruncationsAndFlippedBytes) {
  const std::string file = SimpleWma(kTags);
  // Every prefix up to 2000 bytes is tried, then steps of 997. This reaches through the 70000-byte
  // picture without tens of thousands of parses. Any result other than success or a format error
  // fails.
  for (size_t n = 0; n < file.size(); n += (n < 2000 ? 1 : 997)) {
    CMediaDescription d;
    const HRESULT hr = Describe(file.substr(0, n), &d);
    EXPECT_TRUE(hr == S_OK || hr == NS_E_INVALID_INPUT_FORMAT) << n;
  }
  // A smaller file keeps the byte-flip sweep short. Each byte is flipped three ways, and the
  // protected result is accepted as well.
  const std::string small = SimpleWma({kTags[0], AsfExtendedContent({{L"IsVBR", 2, LE32(1)}})});
  for (size_t i = 0; i < small.size(); ++i) {
    for (char flip : {'\xFF', '\x80', '\x01'}) {
      std::string bad = small;
      bad[i] = static_cast<char>(bad[i] ^ flip);
      CMediaDescription d;
      const HRESULT hr = Describe(bad, &d);
      EXPECT_TRUE(hr == S_OK || hr == NS_E_INVALID_INPUT_FORMAT || hr == NS_E_PROTECTED_CONTENT)
          << i;
    }
  }
}

// The reader objects behind WMCreateReader.

namespace {

OV_COM_CLASSES_BEGIN
// A callback counted as a real one is: the reader's work keeps a reference
// and drops it on the pool's thread after OnStatus, maybe after the case
// has let go of its own (a sink on the case's stack was called there once
// it was gone, and the program crashed). Its end is signalled, so a case
// also sees that the reader gave every reference back.
class CStatusSink final : public IWMReaderCallback {
 public:
  // The count starts at 1 for the reference Make hands out, so the last Release deletes the sink
  // and sets `gone`.
  static CComRef<CStatusSink> Make(HANDLE gone = nullptr) {
    return CComRef<CStatusSink>(new CStatusSink(gone));
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&_refs));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // Interlocked because the reader's work may release its reference on a pool thread while the
    // case releases its own.
    const LONG refs = InterlockedDecrement(&_refs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }
  HRESULT STDMETHODCALLTYPE OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*,
                                     void* context) override {
    // Only the last status is kept. The event is manual-reset, so Wait returns after the first
    // status and stays signalled after that.
    last_status = status;
    last_result = hr;
    last_context = context;
    SetEvent(_event);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnSample(DWORD, QWORD, QWORD, DWORD, INSSBuffer*, void*) override {
    return S_OK;
  }
  bool Wait() { return WaitForSingleObject(_event, 10000) == WAIT_OBJECT_0; }

  // Defaults are failure values, so a sink that was never called cannot pass the checks.
  WMT_STATUS last_status = WMT_ERROR;
  HRESULT last_result = E_FAIL;
  void* last_context = nullptr;

 private:
  explicit CStatusSink(HANDLE gone)
      : _event(CreateEventW(nullptr, TRUE, FALSE, nullptr)), _gone(gone) {}
  // Signals `gone` from whichever thread made the last release, so a case can wait for the reader
  // to give every reference back.
  ~CStatusSink() {
    CloseHandle(_event);
    if (_gone) SetEvent(_gone);
  }

  volatile LONG _refs = 1;
  HANDLE _event;
  HANDLE _gone;
};
OV_COM_CLASSES_END

}  // namespace

TEST(WMReaderLayer, OpensAndAnswersHeaderCalls) {
  ovtest::CTempDir dir;
  const std::wstring path = WriteMedia(dir, "a.wma", SimpleWma(kTags));
  CComRef<IWMReader> reader;
  ASSERT_EQ(S_OK, WMCreateReader(nullptr, WMT_RIGHT_NONE, reader.Receive()));
  CComRef<CStatusSink> sink = CStatusSink::Make();
  int context = 0;
  // Open answers S_OK at once; the outcome arrives later through OnStatus, with the context
  // pointer passed through unchanged.
  ASSERT_EQ(S_OK, reader->Open(path.c_str(), sink.Get(), &context));
  ASSERT_TRUE(sink->Wait());
  EXPECT_EQ(WMT_OPENED, sink->last_status);
  EXPECT_EQ(S_OK, sink->last_result);
  EXPECT_EQ(&context, sink->last_context);
  // A reader that is already open refuses a second Open.
  EXPECT_EQ(NS_E_INVALID_REQUEST, reader->Open(path.c_str(), sink.Get(), nullptr));

  CComRef<IWMHeaderInfo3> header;
  ASSERT_EQ(S_OK, reader.Query(IID_IWMHeaderInfo3, &header));
  WORD stream = 0;
  WORD length = 0;
  WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
  // With a null buffer the call gives only the type and the byte length: 6 characters plus a
  // terminator, times 2 bytes, is 14.
  ASSERT_EQ(S_OK, header->GetAttributeByName(&stream, L"Title", &type, nullptr, &length));
  EXPECT_EQ(WMT_TYPE_STRING, type);
  EXPECT_EQ((6u + 1) * 2, length);
  std::vector<BYTE> value(length);
  WORD short_length = 4;
  EXPECT_EQ(ASF_E_BUFFERTOOSMALL,
            header->GetAttributeByName(&stream, L"Title", &type, value.data(), &short_length));
  EXPECT_EQ(length, short_length);
  EXPECT_EQ(S_OK, header->GetAttributeByName(&stream, L"Title", &type, value.data(), &length));
  // The comparison covers all 14 bytes, the terminating null included.
  EXPECT_EQ(0, std::memcmp(value.data(), L"曲のタイトル", length));
  EXPECT_EQ(ASF_E_NOTFOUND,
            header->GetAttributeByName(&stream, L"WM/Nothing", &type, nullptr, &length));

  WORD count = 0;
  // With a null index array the call gives only the count. Stream 0 and a null language are
  // passed.
  ASSERT_EQ(S_OK, header->GetAttributeIndices(0, L"Author", nullptr, nullptr, &count));
  ASSERT_EQ(2, count);
  WORD indices[2] = {};
  ASSERT_EQ(S_OK, header->GetAttributeIndices(0, L"Author", nullptr, indices, &count));
  WCHAR name[16] = {};
  WORD name_length = 16;
  DWORD data_length = 0;
  // Null data pointers give only the data length. name_length is the buffer's capacity in
  // characters going in and the name's length with terminator coming out: 6 + 1 = 7.
  ASSERT_EQ(S_OK, header->GetAttributeByIndexEx(0, indices[1], name, &name_length, &type, nullptr,
                                                nullptr, &data_length));
  EXPECT_STREQ(L"Author", name);
  EXPECT_EQ(7u, name_length);
  EXPECT_EQ((6u + 1) * 2, data_length);

  CComRef<IWMProfile> profile;
  ASSERT_EQ(S_OK, reader.Query(IID_IWMProfile, &profile));
  DWORD streams = 0;
  ASSERT_EQ(S_OK, profile->GetStreamCount(&streams));
  ASSERT_EQ(1u, streams);
  CComRef<IWMStreamConfig> config;
  ASSERT_EQ(S_OK, profile->GetStream(0, config.Receive()));
  CComRef<IWMMediaProps> props;
  ASSERT_EQ(S_OK, config.Query(IID_IWMMediaProps, &props));
  DWORD size = 0;
  ASSERT_EQ(S_OK, props->GetMediaType(nullptr, &size));
  // The buffer is of 64-bit words so the WM_MEDIA_TYPE at its start is 8-byte aligned; (size + 7)
  // / 8 rounds up, e.g. 100 bytes gives 13 words.
  std::vector<std::uint64_t> buffer((size + 7) / 8);
  auto* media_type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  ASSERT_EQ(S_OK, props->GetMediaType(media_type, &size));
  EXPECT_TRUE(IsEqualGUID(WMMEDIATYPE_Audio, media_type->majortype));
  EXPECT_TRUE(IsEqualGUID(WMFORMAT_WaveFormatEx, media_type->formattype));
  ASSERT_EQ(28u, media_type->cbFormat);
  EXPECT_EQ(0x161, reinterpret_cast<const WAVEFORMATEX*>(media_type->pbFormat)->wFormatTag);
  EXPECT_EQ(S_OK, reader->Close());
}

TEST(WMReaderLayer, FailuresArriveThroughTheCallback) {
  ovtest::CTempDir dir;
  struct Case {
    std::string bytes;
    HRESULT expected;
  };
  const Case cases[] = {
      {SimpleWma({AsfContentEncryption()}), NS_E_PROTECTED_CONTENT},
      {"not music at all", NS_E_INVALID_INPUT_FORMAT},
  };
  for (const Case& c : cases) {
    // Each round writes the same file name, replacing the last round's bytes.
    const std::wstring path = WriteMedia(dir, "f.wma", c.bytes);
    CComRef<IWMReader> reader;
    ASSERT_EQ(S_OK, WMCreateReader(nullptr, WMT_RIGHT_NONE, reader.Receive()));
    CComRef<CStatusSink> sink = CStatusSink::Make();
    // Open succeeds even for bad content; the error arrives only through the callback.
    ASSERT_EQ(S_OK, reader->Open(path.c_str(), sink.Get(), nullptr));
    ASSERT_TRUE(sink->Wait());
    EXPECT_EQ(c.expected, sink->last_result);
    CComRef<IWMProfile> profile;
    ASSERT_EQ(S_OK, reader.Query(IID_IWMProfile, &profile));
    DWORD streams = 0;
    // After a failed open the profile has nothing to give and refuses the request.
    EXPECT_EQ(NS_E_INVALID_REQUEST, profile->GetStreamCount(&streams));
  }
  const std::wstring missing = ToWide(dir.File("missing.mp3"));
  CComRef<IWMReader> reader;
  ASSERT_EQ(S_OK, WMCreateReader(nullptr, WMT_RIGHT_NONE, reader.Receive()));
  CHandle gone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  CComRef<CStatusSink> sink = CStatusSink::Make(gone.Get());
  ASSERT_EQ(S_OK, reader->Open(missing.c_str(), sink.Get(), nullptr));
  ASSERT_TRUE(sink->Wait());
  // A missing file, too, fails only through the callback, as the Win32 file-not-found code wrapped
  // in an HRESULT.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), sink->last_result);
  // A null path is refused at once, without a callback.
  EXPECT_EQ(E_INVALIDARG, reader->Open(nullptr, sink.Get(), nullptr));
  // Once the case and the reader have let go, the reader's work gives its
  // reference back too: the callback ends.
  sink.Reset();
  reader.Reset();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gone.Get(), 10000));
}
