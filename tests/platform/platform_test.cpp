// The native platform layer on its own: each Windows call as the sound player
// relies on it, the host's configuration, and the test switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "common/without_regard_to_case.h"
#include "platform/config.h"
#include "platform/test_switches.h"
#include "tests/platform/wave_files.h"

namespace {

namespace fs = std::filesystem;

// Runs the platform layer's Windows calls against prepared state and compares each result with a
// table row or a fixed value. The fixture gives a test its own scratch folder and resets the test
// switches before and after it; the sound fixture adds a window, a capture folder and a device on
// top. Tests arrange windows, registry keys, files or audio output through the platform functions,
// then make the Windows calls. Whatever a test opens or allocates it must give back itself, since
// teardown checks that the counts of held blocks, files, keys, buffers and devices are zero.
class Platform : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_test::reset();
    // The test's name keeps tests apart and the process id keeps runs apart, so test processes
    // running at the same time do not delete each other's files.
    dir_ = fs::temp_directory_path() /
           ("platform-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    // A folder left by an earlier process with the same id is emptied first, because tests compare
    // exact folder contents.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    platform_test::reset();
    // Output mode, the window and the registry key are settings of the process, not of the
    // fixture, so they are undone here; otherwise the next test in this process would start with
    // them.
    platform::set_audio_output(platform::AudioOutput::Automatic);
    platform::unregister_window("FS98MAIN");
    platform::registry_remove_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    std::error_code ignored;
    // The overload taking an error code does not throw on a failed removal, so the count checks
    // below still run.
    fs::remove_all(dir_, ignored);
    EXPECT_EQ(platform_test::held().global_blocks, 0u) << "the test gave back its blocks";
    EXPECT_EQ(platform_test::held().files, 0u);
    EXPECT_EQ(platform_test::held().registry_keys, 0u);
    EXPECT_EQ(platform_test::held().buffers, 0u);
    EXPECT_EQ(platform_test::held().devices, 0u);
  }
  fs::path dir_;
};

// ---- window lookup --------------------------------------------------------------
TEST_F(Platform, FindWindowByClassAndTitle) {
  HWND window = platform::register_window("FS98MAIN", "gaugehost");
  // A null title matches whatever the title is, while a given title must match too. The class must
  // match in full apart from case: "FS98" is a mere prefix of the registered name and finds
  // nothing.
  struct Row {
    const char* cls;
    const char* title;
    bool found;
  } rows[] = {{"FS98MAIN", nullptr, true}, {"fs98main", nullptr, true}, {"FS98MAIN", "gaugehost", true},
              {"FS98MAIN", "other", false}, {"FS98", nullptr, false}, {nullptr, nullptr, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.cls ? row.cls : "(null)") + " / " + (row.title ? row.title : "(null)"));
    EXPECT_EQ(FindWindowA(row.cls, row.title), row.found ? window : nullptr);
  }
  platform::unregister_window("FS98MAIN");
  EXPECT_EQ(FindWindowA("FS98MAIN", nullptr), nullptr);
}

// ---- registry -------------------------------------------------------------------
TEST_F(Platform, RegistryValues) {
  // The string is stored with its terminator, so "abc" counts as 4 bytes. The raw value has the
  // string type but only the 2 bytes given, and reading it adds no terminator.
  platform::registry_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Key", "Name", "abc");
  platform::registry_set_bytes(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Key", "Raw", platform::kRegString,
                               {'x', 'y'});
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\TEST\\key", 0, KEY_READ, &key), ERROR_SUCCESS)
      << "names compare without regard to case";
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(platform_test::held().registry_keys, 1u);

  // One query per row. The name is also tried in another case, and a block one byte too small (3
  // for a value of 4) must report the needed size while delivering no data.
  struct Row {
    const char* name;
    DWORD block;        // bytes offered; 0: no data block, only the size
    LONG result;
    // Goes in as the block's size and comes out as the value's size, also when the block is too
    // small. For a missing value it stays as offered, here 8.
    DWORD size_after;
    std::string data;  // what lands in the block
  } rows[] = {
      {"name", 0, ERROR_SUCCESS, 4, ""},      {"Name", 4, ERROR_SUCCESS, 4, std::string("abc\0", 4)},
      {"Name", 3, 234 /*more data*/, 4, ""},  {"Raw", 8, ERROR_SUCCESS, 2, "xy"},
      {"Missing", 8, 2 /*not found*/, 8, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " into " + std::to_string(row.block));
    char block[16] = {};
    DWORD size = row.block ? row.block : 0;
    DWORD type = 0;
    // With a null data pointer the call succeeds and only reports the size, which lets a caller
    // ask first and allocate afterwards.
    LONG result = RegQueryValueExA(key, row.name, nullptr, &type, row.block ? reinterpret_cast<BYTE*>(block) : nullptr,
                                   &size);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(size, row.size_after);
    if (result == ERROR_SUCCESS) {
      EXPECT_EQ(type, platform::kRegString);
    }
    // Compares just as many bytes as the row expects; the explicit length in the "abc" row makes
    // the terminator part of the comparison.
    EXPECT_EQ(std::string(block, row.data.size()), row.data);
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_NE(RegCloseKey(key), ERROR_SUCCESS) << "a closed key is no longer a key";

  // A parent of a key exists; a sibling does not; a removed key is gone.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The subkey path is relative to the open key, so "Key" here means SOFTWARE\Test\Key. Its parent
  // was never given a value and exists only through the key below it.
  HKEY below = nullptr;
  EXPECT_EQ(RegOpenKeyExA(key, "Key", 0, KEY_READ, &below), ERROR_SUCCESS) << "opened below an open key";
  RegCloseKey(below);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Other", 0, KEY_READ, &key), 2);
  // Removing a key takes the keys below it along: the lookup that follows asks for the child, not
  // for the removed key itself.
  platform::registry_remove_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Key", 0, KEY_READ, &key), 2);
}

// ---- global memory and text -----------------------------------------------------
TEST_F(Platform, GlobalBlocks) {
  // A fixed block's handle is its address, zero-filled on request.
  HGLOBAL fixed = GlobalAlloc(GMEM_ZEROINIT, 260);
  ASSERT_NE(fixed, nullptr);
  // Without the movable flag the block is fixed, and locking it simply gives the handle back as
  // the address.
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_EQ(std::memcmp(fixed, std::string(260, '\0').data(), 260), 0);

  // A movable block is reached through a lock.
  HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 100);
  ASSERT_NE(moveable, nullptr);
  void* address = GlobalLock(moveable);
  ASSERT_NE(address, nullptr);
  // Handle and address differ for a movable block, so a caller that wrote through the handle
  // without locking would not reach the block's memory.
  EXPECT_NE(address, moveable);
  std::memset(address, 7, 100);
  // GlobalUnlock returns the state of the lock count, not success: zero after the single lock
  // above has been undone.
  EXPECT_EQ(GlobalUnlock(moveable), 0) << "no lock left";
  EXPECT_EQ(platform_test::held().global_blocks, 2u);

  // A zero-length movable block has no memory to lock; a vast one is refused.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  // The handle is real even though there is nothing to lock, so it has to be freed like the
  // others.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T{0xFFFFFFF0}), nullptr);

  // GlobalFree answers null for success and the handle itself for failure, the reverse of what a
  // null check usually means.
  for (HGLOBAL block : {fixed, moveable, empty}) EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalFree(fixed), fixed) << "freeing twice fails";
  // The refused second free must not disturb the count: three blocks were made, three given back,
  // and zero remain.
  EXPECT_EQ(platform_test::held().global_blocks, 0u);
}

TEST_F(Platform, TextCopy) {
  // The longest text is 4 characters plus 7 plus the terminator, 12 bytes in all; neither copy
  // function is told the block's size.
  char block[32] = {};
  EXPECT_EQ(lstrcpyA(block, "/sim"), block);
  EXPECT_EQ(lstrcatA(block, "\\Sound\\"), block);
  EXPECT_STREQ(block, "/sim\\Sound\\");
  // A null on either side gives null back instead of being dereferenced.
  EXPECT_EQ(lstrcpyA(nullptr, "x"), nullptr);
  EXPECT_EQ(lstrcatA(block, nullptr), nullptr);
}

// ---- multimedia file I/O --------------------------------------------------------
TEST_F(Platform, ChunkDescentAndAscent) {
  // A list chunk of another form first, then the wave file with odd-sized chunks.
  std::vector<uint8_t> file = wave_files::riff("TEST", {{"abcd", {1, 2, 3}}});
  std::vector<uint8_t> wave = wave_files::riff(
      "WAVE", {{"LIST", {'I', 'N', 'F', 'O', 'z'}}, {"fmt ", wave_files::fmt({})}, {"odd ", {9, 9, 9}},
               {"data", {10, 11, 12, 13}}});
  file.insert(file.end(), wave.begin(), wave.end());
  std::vector<uint8_t> tail = wave_files::riff("TAIL", {{"data", {99, 99}}});
  file.insert(file.end(), tail.begin(), tail.end());
  const fs::path path = dir_ / "Sound" / "two.wav";
  wave_files::write(path, file);

  // Backslashes separate folders.
  std::string name = (dir_ / "Sound").string() + "\\two.wav";
  // The call takes a writable character pointer, hence a string variable and data() rather than a
  // literal.
  HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR) << "skips the TEST form";
  EXPECT_EQ(riff.ckid, mmioFOURCC('R', 'I', 'F', 'F'));
  // The TEST form takes 24 bytes: 12 of RIFF header and form, 8 of chunk header, 3 of data and 1
  // of padding. The WAVE form starts there, and its data offset lies 8 further on, at 32, where
  // the form type stands.
  EXPECT_EQ(riff.dwDataOffset, 12u + 3 + 1 + 8 + 8u);
  // The size field leaves out the 8 bytes of chunk id and size but counts the form type.
  EXPECT_EQ(riff.cksize, wave.size() - 8);

  MMCKINFO chunk{};
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  // The search steps over LIST (5 bytes) and "odd " (3 bytes). Each is followed by a padding byte
  // that its size does not count; without skipping it, the next header would be read one byte too
  // early.
  ASSERT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR) << "past odd-sized chunks";
  EXPECT_EQ(chunk.cksize, 4u);
  char bytes[8] = {};
  // Four bytes belong to the data chunk, the last one in its form, so the other four come from the
  // header of the form behind it.
  EXPECT_EQ(mmioRead(h, bytes, 8), 8) << "reads run on past the chunk";
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{10, 11, 12, 13}));
  EXPECT_EQ(std::string(bytes + 4, 4), "RIFF") << "the next form's header";
  // Ascending goes by the chunk's recorded bounds, not by the read position, which is already 4
  // bytes past its end.
  EXPECT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);

  // The TAIL form's data chunk lies outside this RIFF chunk: not found inside it.
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  EXPECT_NE(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioRead(h, bytes, 0), 0);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

  // Reading at the end of a file gives what is there, not an error.
  h = mmioOpenA(name.data(), nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  // The buffer is 50 bytes larger than the file, so the first read must come up short and return
  // the file's size; the second then stands at the end and returns 0.
  std::vector<char> all(file.size() + 50);
  EXPECT_EQ(mmioRead(h, all.data(), static_cast<LONG>(all.size())), static_cast<LONG>(file.size()));
  EXPECT_EQ(mmioRead(h, all.data(), 10), 0);
  // A negative length is an error and returns -1, distinct from the 0 that means end of file.
  EXPECT_EQ(mmioRead(h, all.data(), -1), -1);
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  EXPECT_NE(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR) << "nothing after the end";
  mmioClose(h, 0);
}

TEST_F(Platform, FilesThatDoNotOpen) {
  // The file exists, so the row that opens it for writing is refused because of its flag and not
  // because the file is missing.
  wave_files::write(dir_ / "x.wav", {1});
  struct Row {
    const char* name;
    std::string path;
    DWORD flags;
  } rows[] = {{"missing", (dir_ / "none.wav").string(), MMIO_READ},
              {"a folder", dir_.string(), MMIO_READ},
              {"for writing", (dir_ / "x.wav").string(), 0x1}};
  // The rows are not const because mmioOpenA wants a writable pointer to the path.
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(mmioOpenA(row.path.data(), nullptr, row.flags), nullptr);
  }
}

// Windows finds a file without regard to case, and the sound player opens its
// file so: each row's name is found by the shared lookup the panel.cfg reader
// takes too, and mmioOpenA opens that file (its bytes say which), backslashes
// and all. Two names that differ only in case: the first in byte order.
TEST_F(Platform, FilesFoundWithoutRegardToCase) {
  // Needs a file system that keeps names differing only in case apart. Each file holds one digit
  // of its own, so the byte read back tells which one was opened.
  wave_files::write(dir_ / "Sound" / "Kelvo.wav", {'1'});
  wave_files::write(dir_ / "Sound" / "kelvo.WAV", {'2'});
  wave_files::write(dir_ / "Sound" / "only.wav", {'3'});
  // An exact match wins over byte order: "kelvo.WAV" opens file 2 although "Kelvo.wav" sorts
  // first, capital K coming before small k. Each part of a path is matched by itself, also after
  // "..", and a path with one unmatched part comes back wholly as written.
  struct Row {
    const char* name;
    const char* found;  // what the lookup gives; the name as written when nothing matches
    char bytes;         // of the file opened; 0: none opens
  } rows[] = {
      {"Sound/kelvo.WAV", "Sound/kelvo.WAV", '2'},  // there as written
      {"SOUND/KELVO.WAV", "Sound/Kelvo.wav", '1'},  // two candidates
      {"sound/ONLY.wav", "Sound/only.wav", '3'},
      {"sound/../SOUND/Only.WAV", "Sound/../Sound/only.wav", '3'},
      {"sound/none.wav", "sound/none.wav", 0},
      {"SOUND/only.wav/x", "SOUND/only.wav/x", 0},  // a file is no folder
      {"Sounds/only.wav", "Sounds/only.wav", 0},
  };
  // Takes the name by value because it turns every slash into a backslash, those of the scratch
  // folder's path included. It returns the file's first byte, or 0 if nothing opens.
  auto opened = [](std::string name) {
    for (char& c : name)
      if (c == '/') c = '\\';
    HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_READ);
    if (!h) return char(0);
    char byte = 0;
    mmioRead(h, &byte, 1);
    mmioClose(h, 0);
    return byte;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(common::without_regard_to_case(dir_, row.name), fs::path(row.found));
    EXPECT_EQ(opened((dir_ / row.name).string()), row.bytes);
  }
  // A name relative to the current folder.
  const fs::path was = fs::current_path();
  // The current folder belongs to the whole process, so it is put back at the end, before teardown
  // deletes the folder it points to.
  fs::current_path(dir_);
  // An empty folder argument makes the lookup start from the current folder, and the result stays
  // relative.
  EXPECT_EQ(common::without_regard_to_case({}, "sound/ONLY.wav"), fs::path("Sound/only.wav"));
  EXPECT_EQ(opened("sound/ONLY.wav"), '3');
  fs::current_path(was);
}

// ---- DirectSound ----------------------------------------------------------------
class Sound : public Platform {
 protected:
  void SetUp() override {
    // Comes first because the capture folder lies inside the scratch folder made there.
    Platform::SetUp();
    window_ = platform::register_window("FS98MAIN", "gaugehost");
    // The output is chosen before the device is created, since DirectSoundCreate itself fails when
    // the output cannot be used.
    platform::set_audio_output(platform::AudioOutput::Capture, (dir_ / "capture").string());
    ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
    // A device makes no buffers until it has a cooperative level, so every sound test depends on
    // this call.
    ASSERT_EQ(device_->SetCooperativeLevel(window_, DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    // The device goes before the base teardown, which expects no device to be held. The pointer is
    // null if setup stopped at a failed assertion.
    if (device_) device_->Release();
    Platform::TearDown();
  }
  // The description points at the fixture's format rather than copying it, so a later change to
  // format_ shows through every description made here.
  DSBUFFERDESC description(DWORD bytes) {
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &format_;
    return d;
  }
  HWND window_ = nullptr;
  IDirectSound* device_ = nullptr;
  // Mono at 16 bits gives a block of 1 * 16 / 8 = 2 bytes, and 22050 * 2 = 44100 bytes a second.
  // Valid buffers are made with the odd extra size in place, so it must be ignored.
  WAVEFORMATEX format_{1, 1, 22050, 44100, 2, 16, 0x6164};  // extra size unused by PCM
};

TEST_F(Sound, BufferDescriptionsRefused) {
  // Each row spoils one property of a valid description. The 24-bit and six-channel rows also set
  // the matching block alignment (3 and 12), so that the alignment mismatch, which has its own
  // row, is not what gets them refused.
  struct Row {
    const char* name;
    void (*spoil)(DSBUFFERDESC&, WAVEFORMATEX&);
  } rows[] = {
      {"wrong size", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwSize = 12; }},
      {"primary buffer", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwFlags |= 0x1; }},
      {"under 4 bytes", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwBufferBytes = 3; }},
      {"no format", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.lpwfxFormat = nullptr; }},
      {"not PCM", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.wFormatTag = 2; }},
      {"24 bits", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.wBitsPerSample = 24; f.nBlockAlign = 3; }},
      {"six channels", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nChannels = 6; f.nBlockAlign = 12; }},
      {"block alignment", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nBlockAlign = 4; }},
      {"rate 50", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nSamplesPerSec = 50; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The spoiling functions change the fixture's format in place; it is restored at the end of
    // the loop body so that one row's damage does not carry into the next.
    WAVEFORMATEX saved = format_;
    DSBUFFERDESC d = description(1000);
    row.spoil(d, format_);
    // Starts as a non-null pointer, so the null check below proves that a refused call clears it.
    IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(&d);
    EXPECT_NE(device_->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
    EXPECT_EQ(buffer, nullptr);
    format_ = saved;
  }
  DSBUFFERDESC d = description(1000);
  IDirectSoundBuffer* buffer = nullptr;
  // The description is valid this time, which leaves the non-null outer object as the only reason
  // to refuse.
  EXPECT_NE(device_->CreateSoundBuffer(&d, &buffer, reinterpret_cast<IUnknown*>(&d)), DS_OK)
      << "no aggregation";
  EXPECT_EQ(platform_test::held().buffers, 0u);
}

TEST_F(Sound, LockUnlockPlayCapture) {
  DSBUFFERDESC d = description(1000);
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);

  void *r1 = nullptr, *r2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // A lock that runs past the end wraps round to the start.
  ASSERT_EQ(buffer->Lock(800, 400, &r1, &n1, &r2, &n2, 0), DS_OK);
  // From offset 800 only 200 of the 1000 bytes remain; the other 200 of the 400 asked for form the
  // second region at the buffer's start.
  EXPECT_EQ(n1, 200u);
  EXPECT_EQ(n2, 200u);
  EXPECT_EQ(static_cast<uint8_t*>(r2) + 800, r1);
  // Both regions are 200 bytes long, so only the swapped pointers are wrong. The refusal leaves
  // the lock in place, as the correct unlock after it succeeds.
  EXPECT_NE(buffer->Unlock(r2, n1, r1, n2), DS_OK) << "regions other than the lock's";
  ASSERT_EQ(buffer->Unlock(r1, n1, r2, n2), DS_OK);
  EXPECT_NE(buffer->Lock(1000, 10, &r1, &n1, &r2, &n2, 0), DS_OK) << "offset past the end";

  std::vector<uint8_t> samples = wave_files::samples(1000);
  ASSERT_EQ(buffer->Lock(0, 1000, &r1, &n1, &r2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 1000u);
  // A lock that does not wrap has one region, so the second comes back as null with length 0 and a
  // single copy fills the buffer.
  EXPECT_EQ(r2, nullptr);
  EXPECT_EQ(n2, 0u);
  std::memcpy(r1, samples.data(), 1000);
  ASSERT_EQ(buffer->Unlock(r1, n1, r2, n2), DS_OK);

  // Valid positions run from 0 to 999; the buffer's size itself is already out of range, as it is
  // for a lock offset.
  EXPECT_NE(buffer->SetCurrentPosition(1000), DS_OK);
  EXPECT_EQ(buffer->SetCurrentPosition(0), DS_OK);
  EXPECT_NE(buffer->Play(0, 0, 1), DS_OK) << "looping is not offered";
  EXPECT_NE(buffer->Play(1, 0, 0), DS_OK) << "reserved must be 0";
  // The hold is set before playing so that the status reads as playing without depending on
  // timing, and lifting it ends the sound at once.
  platform_test::hold_capture_playing(true);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  DWORD status = 0;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  platform_test::hold_capture_playing(false);
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);

  std::vector<std::string> captured = platform::captured_sounds();
  // The two refused Play calls leave no file and use up no number: one sound is captured, and it
  // is number 1.
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(fs::path(captured[0]).filename(), "sound-0001.wav");
  std::vector<uint8_t> wav = wave_files::read(captured[0]);
  EXPECT_EQ(wave_files::data_of(wav), samples);
  std::vector<uint8_t> fmt = wave_files::fmt({});
  // The format data begins at byte 20, after 12 bytes of RIFF header and form and 8 of chunk
  // header, so this also requires "fmt " to be the first chunk.
  EXPECT_TRUE(std::equal(fmt.begin(), fmt.end(), wav.begin() + 20));
  EXPECT_EQ(buffer->Release(), 0u);
}

// A fresh capture starts the folder over: the sound files of an earlier run
// go (a run with fewer sounds would leave the earlier run's later ones beside
// its own); other files and folders stay. Capturing on after them keeps all.
TEST_F(Platform, FreshCaptureRemovesOnlyEarlierCapturedSounds) {
  const fs::path cap = dir_ / "cap";
  // A folder with the name of a captured sound, to show that removal goes by file type as well as
  // by name.
  fs::create_directories(cap / "sound-0003.wav");
  for (const char* name : {"sound-0001.wav", "sound-0009.wav", "notes.txt", "sound-1.wav.bak"})
    wave_files::write(cap / name, {1});
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(cap)) found.insert(entry.path().filename().string());
    return found;
  };
  const std::set<std::string> all = names();
  // The final true asks to carry on after the sounds already there, so nothing is removed; without
  // it the next call starts afresh and deletes sounds 1 and 9.
  platform::set_audio_output(platform::AudioOutput::Capture, cap.string(), true);
  EXPECT_EQ(names(), all);
  platform::set_audio_output(platform::AudioOutput::Capture, cap.string());
  EXPECT_EQ(names(), (std::set<std::string>{"notes.txt", "sound-0003.wav", "sound-1.wav.bak"}));
  platform::set_audio_output(platform::AudioOutput::Automatic);
}

TEST_F(Sound, CooperativeLevelAndDevices) {
  IDirectSound* other = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &other, nullptr), DS_OK);
  DSBUFFERDESC d = description(100);
  IDirectSoundBuffer* buffer = nullptr;
  // The level set on the fixture's device does not count for this one: it belongs to each device
  // separately.
  EXPECT_NE(other->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK) << "no cooperative level yet";
  EXPECT_NE(other->SetCooperativeLevel(reinterpret_cast<HWND>(&d), DSSCL_NORMAL), DS_OK) << "not a window";
  EXPECT_EQ(other->Release(), 0u);

  GUID some_device{};
  EXPECT_NE(DirectSoundCreate(&some_device, &other, nullptr), DS_OK) << "only the default device";
  // The variable still held the released device, so null here shows that a failed creation
  // overwrites it.
  EXPECT_EQ(other, nullptr);
  struct Row {
    const char* name;
    platform::AudioOutput output;
    std::string folder;
  } rows[] = {{"no output", platform::AudioOutput::None, ""},
              {"capture without a folder", platform::AudioOutput::Capture, ""},
              {"capture into a file", platform::AudioOutput::Capture, (dir_ / "file").string()}};
  // Puts a plain file where the last row wants its capture folder. It has to exist before the loop
  // reaches that row.
  wave_files::write(dir_ / "file", {1});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::set_audio_output(row.output, row.folder);
    EXPECT_NE(DirectSoundCreate(nullptr, &other, nullptr), DS_OK);
    EXPECT_EQ(other, nullptr);
  }
}

// ---- test switches --------------------------------------------------------------
TEST_F(Platform, FailureSwitchCountsCallsOfItsName) {
  // The number is the position of the call that fails, and both requests stay armed together: of
  // five calls the second and third fail and the rest work.
  platform_test::fail_call("GlobalAlloc", 2);
  platform_test::fail_call("GlobalAlloc", 3);
  std::vector<bool> got;
  std::vector<HGLOBAL> blocks;
  for (int i = 0; i < 5; ++i) {
    HGLOBAL b = GlobalAlloc(0, 8);
    got.push_back(b != nullptr);
    if (b) blocks.push_back(b);
  }
  EXPECT_EQ(got, (std::vector<bool>{true, false, false, true, true}));
  for (HGLOBAL b : blocks) GlobalFree(b);

  std::vector<std::string> seen;
  // The callback writes into seen by reference, so it must not be called once this test body has
  // ended.
  platform_test::on_call([&](const platform_test::Call& c) { seen.push_back(c.name + (c.failed ? "!" : "")); });
  // Drops the allocations and frees made above from the log, so that exactly one entry is expected
  // after the lookup.
  platform_test::clear_call_log();
  platform_test::fail_call("FindWindowA");
  // The armed failure is withdrawn before the call. The lookup still counts as failed because it
  // finds no window, so the mark covers ordinary failures as well as forced ones.
  platform_test::clear_failures();
  EXPECT_EQ(FindWindowA("nothing", nullptr), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"FindWindowA!"})) << "no window of that class";
  ASSERT_EQ(platform_test::call_log().size(), 1u);
  EXPECT_EQ(platform_test::call_log()[0].detail, "nothing");
}

}  // namespace
