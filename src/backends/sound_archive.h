#pragma once
// Sound set archives over libarchive: a zip written the same way every time, and the zip
// and 7z archives users pass around read into the entries the core's rules check
// (loader/sound_set.h).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/sound_set.h"

namespace vornak {

// Where an archive's bytes go, piece by piece, in order.
using ArchiveSink = std::function<void(std::string_view bytes)>;

struct ArchiveWritten {
  uint64_t bytes = 0;
  std::string sha256;  // of the whole archive
};

// `files` as one zip, in their order, handed to `sink` as it is made: stored (no
// compression, so no library version changes a byte), each entry's size and checksum in
// its own header (so streaming readers take it), every time stamp the format's earliest,
// mode 0644, no owner, names that are not ASCII marked as UTF-8. The same files give the
// same bytes. A file given by its path is read twice (checksum, then bytes), never held
// whole; one that changed since it was planned (its size or SHA-256) throws Failure.
ArchiveWritten WriteSoundArchive(const std::vector<SoundSetFile>& files, const ArchiveSink& sink);
// The same, into memory.
std::string WriteSoundArchive(const std::vector<SoundSetFile>& files);

// Every entry of the zip or 7z archive held in `bytes`, with its bytes read into memory.
// Reading stops, with SoundSetRefused naming the entry, at the limits of sound_set.h
// (entries, bytes per entry and in all, the compression ratio), so a crafted archive
// never unpacks further than they allow. Names are read as UTF-8 whatever the locale:
// a zip's name not marked UTF-8 is taken as UTF-8 when it is valid UTF-8 (as Linux and
// macOS tools write it) and as code page 437 otherwise (as the format says and Windows
// tools write it). Throws SoundSetRefused, naming `name`, for bytes that are no such
// archive, and naming the entry and the reason for one that is damaged (a reader's
// warning, sizes that disagree, an end record cut short, a NUL in a name) or packed with
// a method the reader lacks (said as such: the archive is not damaged).
std::vector<SoundSetEntry> ReadSoundArchive(std::string_view bytes, const std::string& name);

// The archive file at `path` read whole (at most the limit in all), then as above.
std::vector<SoundSetEntry> ReadSoundArchiveFile(const std::string& path, uint64_t* archive_bytes = nullptr);

// The project's recording reader on a recording's bytes (backends/wav_reader.h), as they
// come, holding no samples: throws Failure with its reason when it cannot read them. The
// RecordingCheck of an export and an import.
void CheckRecording(const ByteFeed& feed, uint64_t size, const std::string& name);

}  // namespace vornak
