// The English texts of the recorder codes, media types, media states and write steps.
#include <algorithm>

#include "base/Format.h"
#include "packages/disc/image/IMAPI2Utils.h"

namespace ql::discpack {

namespace {

// One row of the look-up table. The code is held unsigned because the rows are ordered by unsigned
// value: read as signed numbers, the 0x80AA and 0xC0AA codes would be negative and would belong
// before the 0x00AA ones, which would break the search.
struct TCodeText {
  uint32_t Code;
  // Points at a string literal, which lives as long as the program, so a row owns nothing and the
  // whole table can be constexpr.
  const Char* Text;
};

// Named because several codes give the same text: 0xC0AA0211, 0xC0AA0408, 0xC0AA050F, 0xC0AA0604
// and 0xC0AA090B. A change of wording here reaches all five rows.
constexpr const Char* kClientName = u"The client name is not valid.";
constexpr const Char* kWriteInProgress = u"There is currently a write operation in progress.";
// Stands for 0xC0AA0401, 0xC0AA0501 and 0xC0AA0601. The row 0x00AA0302 says much the same in its
// own words and does not follow a change made here.
constexpr const Char* kNoWriteInProgress = u"There is no write operation currently in progress.";
constexpr const Char* kUnsupportedMedia = u"The current media type is unsupported.";
// Shared by 0xC0AA0407, 0xC0AA050E, 0xC0AA0610 and 0xC0AA090A, so the wording has to stay general
// enough for four different code groups.
constexpr const Char* kUnsupportedDevice = u"This device does not support the operations required by this disc format.";
constexpr const Char* kOnlyPrepared = u"The requested operation is only valid when media has been \"prepared\".";
constexpr const Char* kNotReleased =
    u"The requested operation is not valid when media has been \"prepared\" but not released.";
// Two neighbouring codes in each of two groups end here: 0xC0AA0506 and 0xC0AA0507, then
// 0xC0AA0606 and 0xC0AA0607.
constexpr const Char* kBlankCD = u"Only blank CD-R/RW media is supported.";
constexpr const Char* kChooseRecorder = u"You cannot prepare the media until you choose a recorder to use.";
constexpr const Char* kAudioStream = u"The provided audio stream is not valid.";
// Both 0xC0AA020D and 0xC0AA020E give this text, so a reader of the text alone cannot tell which
// of the two codes came in.
constexpr const Char* kTimeout =
    u"The device failed to accept the command within the timeout period. This may be caused by the device having "
    u"entered an inconsistent state, or the timeout value for the command may need to be increased.";

// Sorted by code for the look-up.
constexpr TCodeText kErrors[] = {
    {0x00AA0004, u"The requested write speed was not supported by the drive and the speed was adjusted."},
    {0x00AA0005, u"The requested rotation type was not supported by the drive and the rotation type was adjusted."},
    {0x00AA0006,
     u"The requested write speed and rotation type were not supported by the drive and they were both adjusted."},
    {0x00AA0200, u"The device accepted the command, but returned sense data, indicating an error."},
    {0x00AA0302, u"No write operation is currently in progress."},
    {0x00AA0A08, u"The specified LBA offset is already in the list of track indexes."},
    {0x80AA0900,
     u"The format is currently using the disc recorder for an erase operation. Please wait for the erase to complete "
     u"before attempting to set or clear the current disc recorder."},
    {0x80AA0901,
     u"The erase format only supports one recorder. You must clear the current recorder before setting a new one."},
    {0x80AA0902,
     u"The drive did not report sufficient data for a READ DISC INFORMATION command. The drive may not be supported, "
     u"or the media may not be correct."},
    {0x80AA0903,
     u"The drive did not report sufficient data for a MODE SENSE (page 0x2A) command. The drive may not be "
     u"supported, or the media may not be correct."},
    {0x80AA0904, u"The drive reported that the media is not erasable."},
    {0x80AA0905, u"The drive failed the erase command."},
    {0x80AA0906,
     u"The drive did not complete the erase in one hour.The drive may require a power cycle, media removal, or other "
     u"manual intervention to resume proper operation."},
    {0x80AA0907,
     u"The drive returned an unexpected error during the erase.The media may be unusable, the erase may be complete, "
     u"or the drive may still be in the process of erasing the disc."},
    {0x80AA0908,
     u"The drive returned an error for a START UNIT (spinup) command. Manual intervention may be required."},
    {0x80AA0A00, u"The image has become read-only due to a call to IRawCDImageCreator.CreateResultImage."},
    {0x80AA0A01, u"No more tracks may be added. CD media is restricted to a range of 1-99 tracks."},
    {0x80AA0A02, u"The requested sector type is not supported."},
    {0x80AA0A03, u"Tracks must be added to the image before using this function."},
    {0x80AA0A04, u"Tracks may not be added to the image prior to the use of this function."},
    {0x80AA0A05, u"Adding this track would exceed the limitations of the start of the leadout."},
    {0x80AA0A06, u"Adding this track would exceed the 99 index limit."},
    {0x80AA0A07, u"The specified LBA offset is not in the list of track indexes."},
    {0x80AA0A09, u"Index 1 (LBA offset zero) cannot be cleared."},
    {0xC0AA0002, u"The request was canceled."},
    {0xC0AA0003, u"The request requires a current disc recorder to be selected."},
    {0xC0AA0007, u"The disc did not pass burn verification and may contain corrupt data or be unusable."},
    {0xC0AA0201, u"The device reported that the requested mode page (and type) is not present."},
    {0xC0AA0202, u"There is no media in the device."},
    {0xC0AA0203, u"The media is not compatible or of unknown physical format."},
    {0xC0AA0204, u"The media is inserted upside down."},
    {0xC0AA0205,
     u"The drive reported that it is in the process of becoming ready. Please try the request again later."},
    {0xC0AA0206,
     u"The media is currently being formatted. Please wait for the format to complete before attempting to use the "
     u"media."},
    {0xC0AA0207,
     u"The drive reported that it is performing a long-running operation, such as finishing a write. The drive may be "
     u"unusable for a long period of time."},
    {0xC0AA0208,
     u"The drive reported that the combination of parameters provided in the mode page for a MODE SELECT command were "
     u"not supported."},
    {0xC0AA0209, u"The drive reported that the media is write protected."},
    {0xC0AA020A, u"The feature page requested is not supported by the device."},
    {0xC0AA020B, u"The feature page requested is supported, but is not marked as current."},
    {0xC0AA020C, u"The drive does not support the GET CONFIGURATION command."},
    {0xC0AA020D, kTimeout},
    {0xC0AA020E, kTimeout},
    {0xC0AA020F,
     u"The media's speed is incompatible with the device. This may be caused by using higher or lower speed media "
     u"than the range of speeds supported by the device."},
    {0xC0AA0210,
     u"The device associated with this recorder during the last operation has been exclusively locked, causing this "
     u"operation to failed."},
    {0xC0AA0211, kClientName},
    {0xC0AA02FF, u"The device reported unexpected or invalid data for a command."},
    {0xC0AA0300,
     u"The write failed because the drive did not receive data quickly enough to continue writing. Moving the source "
     u"data to the local computer, reducing the write speed, or enabling a \"buffer underrun free\" setting may "
     u"resolve this issue."},
    {0xC0AA0301, u"The write failed because the drive returned error information that could not be recovered from."},
    {0xC0AA0400, kWriteInProgress},
    {0xC0AA0401, kNoWriteInProgress},
    {0xC0AA0402, u"The requested operation is only valid with supported media."},
    {0xC0AA0403, u"The provided stream to write is not supported."},
    {0xC0AA0404, u"The provided stream to write is too large for the currently inserted media."},
    {0xC0AA0405,
     u"Overwriting non-blank media is not allowed without the ForceOverwrite property set to VARIANT_TRUE."},
    {0xC0AA0406, kUnsupportedMedia},
    {0xC0AA0407, kUnsupportedDevice},
    {0xC0AA0408, kClientName},
    {0xC0AA0500, kWriteInProgress},
    {0xC0AA0501, kNoWriteInProgress},
    {0xC0AA0502, kOnlyPrepared},
    {0xC0AA0503, kNotReleased},
    {0xC0AA0504, u"The property cannot be changed once the media has been written to."},
    {0xC0AA0505, u"The table of contents cannot be retrieved from an empty disc."},
    {0xC0AA0506, kBlankCD},
    {0xC0AA0507, kBlankCD},
    {0xC0AA0508, u"CD-R and CD-RW media support a maximum of 99 audio tracks."},
    {0xC0AA0509, u"There is not enough space left on the media to add the provided audio track."},
    {0xC0AA050A, kChooseRecorder},
    {0xC0AA050B, u"The ISRC provided is not valid."},
    {0xC0AA050C, u"The Media Catalog Number provided is not valid."},
    {0xC0AA050D, kAudioStream},
    {0xC0AA050E, kUnsupportedDevice},
    {0xC0AA050F, kClientName},
    {0xC0AA0600, kWriteInProgress},
    {0xC0AA0601, kNoWriteInProgress},
    {0xC0AA0602, kOnlyPrepared},
    {0xC0AA0603, kNotReleased},
    {0xC0AA0604, kClientName},
    {0xC0AA0606, kBlankCD},
    {0xC0AA0607, kBlankCD},
    {0xC0AA0609, u"There is not enough space on the media to add the provided session."},
    {0xC0AA060A, kChooseRecorder},
    {0xC0AA060D, kAudioStream},
    {0xC0AA060E, u"The requested data block type is not supported by the current device."},
    {0xC0AA060F, u"The stream does not contain a sufficient number of sectors in the leadin for the current media."},
    {0xC0AA0610, kUnsupportedDevice},
    {0xC0AA0909, kUnsupportedMedia},
    {0xC0AA090A, kUnsupportedDevice},
    {0xC0AA090B, kClientName},
};

}  // namespace

// Finds the text by a binary search over the sorted table, then checks that the row found really
// has the code. A new row must go in at its place by unsigned value; out of order, it or its
// neighbours could be missed and reported as unknown.
String TIMAPI2Utils::GetIMAPIErrorString(HRESULT code) {
  // HRESULT is signed, and codes with the top bit set arrive as negative numbers. The cast brings
  // back the bit pattern the table is written in, for example 0xC0AA0202.
  const uint32_t key = static_cast<uint32_t>(code);
  const auto* end = std::end(kErrors);
  // Gives the first row whose code is not below the key, which need not be a match. The key
  // 0xC0AA0605 has no row, so the search stops at 0xC0AA0606.
  const auto* it = std::lower_bound(std::begin(kErrors), end, key,
                                    [](const TCodeText& row, uint32_t value) { return row.Code < value; });
  // The end test has to come first, because a key above the last row, such as 0xC0AAB112, gives
  // the end pointer, which must not be read. The equality test then turns down a mere neighbour,
  // such as 0xC0AA0606 for 0xC0AA0605.
  if (it != end && it->Code == key) return it->Text;
  // An unknown code is still shown in full, padded to eight hex digits, so that it can be looked
  // up elsewhere: 0xABCD gives "Unknown Error : 0x0000ABCD".
  return Format(u"Unknown Error : 0x%.8X", static_cast<uint64_t>(key));
}

// Uses the number directly as an index into the text table. There is no failure result: a number
// outside the table gets the same text as type 0.
String TIMAPI2Utils::GetMediaTypeString(int mediaType) {
  // The position of a text is its media type number, from 0 to 19, so 12 gives "Disk". Inserting
  // or removing a text in the middle would shift the meaning of every number after it; new types
  // belong at the end.
  static const Char* const kTypes[] = {u"Unknown Media Type",
                                       u"CD-ROM",
                                       u"CD-R",
                                       u"CD-RW",
                                       u"DVD ROM",
                                       u"DVD-RAM",
                                       u"DVD+R",
                                       u"DVD+RW",
                                       u"DVD+R Dual Layer",
                                       u"DVD-R",
                                       u"DVD-RW",
                                       u"DVD-R Dual Layer",
                                       u"Disk",
                                       u"DVD+RW DL",
                                       u"HD DVD-ROM",
                                       u"HD DVD-R",
                                       u"HD DVD-RAM",
                                       u"Blu-ray DVD (BD-ROM)",
                                       u"Blu-ray media",
                                       u"Blu-ray Rewritable media"};
  // The lower bound matters as much as the upper one, since the parameter is signed. The size is
  // taken from the array, so a text added at the end is reachable at once; today 20 is the first
  // number to fall back.
  if (mediaType < 0 || mediaType >= static_cast<int>(std::size(kTypes))) return kTypes[0];
  return kTypes[mediaType];
}

// Compares the whole value and does not split it into bits, although most of the cases are single
// powers of two. A combined state such as 6, which is 2 and 4 together, therefore has no text of
// its own and ends in the default.
String TIMAPI2Utils::MediaStateToString(int state) {
  switch (state) {
    case 0: return u"Unknown";
    case 1: return u"Randomly Writable";
    case 2: return u"Blank";
    case 4: return u"Appendable";
    case 8: return u"Final Session";
    // 15 is 1 + 2 + 4 + 8, the four low states together. It matches when all four bits are set and
    // nothing else is.
    case 15: return u"InformationalMask";
    case 1024: return u"DAMAGED";
    case 2048: return u"Erase Required";
    case 4096: return u"Non Empty_Session";
    case 8192: return u"Write Protected";
    case 16384: return u"Finalized";
    case 32768: return u"Unsupported Media";
    // 64512 is 1024 + 2048 + 4096 + 8192 + 16384 + 32768, the six high states together. As with
    // 15, just this exact sum gives the text.
    case 64512: return u"Unsupported Mask";
    // Differs on purpose of wording from case 0: "Unknown" is the text of the value 0, while this
    // one marks a value without a case.
    default: return u"Unknown media state";
  }
}

// Looks the write step up by its number. Unlike the media types, an unknown step gives an empty
// string, so a caller that builds a line from it has to expect a blank.
String TIMAPI2Utils::FormatDataWriteActionToString(int action) {
  // The order is the numbering, from 0 to 7: step 4 gives "Writing Data" and step 7 "Verifying".
  static const Char* const kActions[] = {u"Validating Media",  u"Formatting Media", u"Initializing Hardware",
                                         u"Calibrating Power", u"Writing Data",     u"Finalization",
                                         u"Completed",         u"Verifying"};
  // Turns down negative numbers and anything from 8 upwards before the array is read.
  if (action < 0 || action >= static_cast<int>(std::size(kActions))) return String();
  return kActions[action];
}

}  // namespace ql::discpack
