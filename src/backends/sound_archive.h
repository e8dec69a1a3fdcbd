#pragma once
// Sound set archives over libarchive: a zip written the same way every time, and the zip
// and 7z archives users pass around read into the entries the core's rules check
// (loader/sound_set.h).
#include <string>
#include <string_view>
#include <vector>

#include "loader/sound_set.h"

namespace vornak {

// `files` as one zip, in their order: stored (no compression, so no library version
// changes a byte), every time stamp the format's earliest, mode 0644, no owner. The same
// files give the same bytes.
std::string WriteSoundArchive(const std::vector<SoundSetFile>& files);

// Every entry of the zip or 7z archive held in `bytes`, with its bytes read into memory.
// Reading stops, with SoundSetRefused naming the entry, at the limits of sound_set.h
// (entries, bytes per entry and in all, the compression ratio), so a crafted archive
// never unpacks further than they allow. Throws SoundSetRefused, naming `name`, for
// bytes that are no such archive or are damaged.
std::vector<SoundSetEntry> ReadSoundArchive(std::string_view bytes, const std::string& name);

// The archive file at `path` read whole (at most the limit in all), then as above.
std::vector<SoundSetEntry> ReadSoundArchiveFile(const std::string& path, uint64_t* archive_bytes = nullptr);

// The project's recording reader on a recording's bytes (backends/wav_reader.h): throws
// Failure with its reason when it cannot read them. The RecordingCheck of an export and
// an import.
void CheckRecordingBytes(std::string_view bytes, const std::string& name);

}  // namespace vornak
