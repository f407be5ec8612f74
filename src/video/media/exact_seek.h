// Reading part of a long input from near what is kept instead of from its start.
//
// FFmpeg's input seek ("-ss N" before "-i") starts decoding at the keyframe at or before N
// and moves every timestamp of the input back by N. When N is a whole number of seconds and
// each stream counts time in units that divide a second (MP4 and QuickTime: the sample
// rate for sound, a 1/N clock for pictures; Matroska and WebM: milliseconds), that move is
// an exact whole number of ticks, so a trim moved back by the same N keeps the very frames
// a read from the start keeps. Measured on FFmpeg 5.1 (H.264 with B-frames and open GOPs,
// VP8, VP9): the same frames at every seek, in MP4, MOV, Matroska, WebM with cues and a
// live WebM without them (FFmpeg's Matroska reader then finds the keyframe by reading on,
// without decoding).
//
// The sound is seeked with the pictures. Where it counts time in samples (MP4, MOV) it
// keeps its very samples; in milliseconds FFmpeg places the first sample after a seek at
// its packet's rounded time, so it may sit up to a millisecond from where a read from the
// start puts it (measured at 48 kHz: AAC 0 or 8 samples, PCM 8 or 16, Vorbis up to 16,
// FLAC 0, Opus 48; AAC at 44.1 kHz up to 12; an MP4 stream-copied from Matroska 8). That
// is far below what an ear or a lip-sync can tell, so the sound is never read from the start
// for it.
//
// Other containers are read from their start: an MPEG transport or program stream seeked
// so showed frames one to three frames away from a read from the start, and AVI counts
// some sound in packets (MP3: 1152 samples), which moved it by more than 5 ms.
#pragma once

#include "video/ffmpeg/input_seek.h"
#include "video/media/media_info.h"

namespace zuvo {

// How far before the first kept time the seek goes: past any reordering delay of the
// pictures and the few packets a sound decoder needs before its output settles.
inline constexpr double kSeekLeadSeconds = 1.0;

// Whether `media`'s container seeks exactly (see above): the one place that decides it.
bool seeks_exactly(const MediaInfo& media);

// The whole seconds at least kSeekLeadSeconds before `keep_from_seconds`; no seek for an
// input that does not seek exactly, or when that lands at 0.
InputSeek input_seek_before(const MediaInfo& media, double keep_from_seconds);

}  // namespace zuvo
