// Streams and the string list.
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Exception.h"
#include "base/Format.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- TStream ----

TStream::~TStream() = default;

// Found by seeking to the end and back, so the stream must be seekable. Without the last step the
// next Read would start at the end.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError(u"Stream does not support resizing"); }

// Read may give fewer bytes than asked, so it is repeated until count is met. Hitting the end
// early raises an error instead of giving a short count, and what was read until then stays
// consumed.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = Read(p, count);
    if (n <= 0) throw EReadError(u"Stream read error");
    p += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = Write(p, count);
    if (n <= 0) throw EWriteError(u"Stream write error");
    p += n;
    count -= n;
  }
}

// A count of 0 means the whole source from its start, whatever its position; a positive count
// copies from the current position. With 150000 bytes the blocks are 65536, 65536 and 18928. A
// source that ends too soon raises EReadError after the earlier blocks have been written.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t total = count;
  uint8_t buf[65536];
  while (count > 0) {
    const int64_t n = count < static_cast<int64_t>(sizeof buf) ? count : sizeof buf;
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    count -= n;
  }
  return total;
}

TBytes TStream::ReadToEnd() {
  TBytes out;
  // The size only serves to reserve memory. The loop runs until Read gives nothing, so a handle
  // whose seeks give -1 is still read to its end.
  const int64_t size = Size(), pos = Position();
  if (size > pos) out.reserve(static_cast<size_t>(size - pos));
  uint8_t buf[65536];
  for (;;) {
    const int64_t n = Read(buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  if (count <= 0 || pos_ >= size) return 0;
  const int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

// Makes data_ size bytes long. A reallocation at least doubles the capacity, so many small writes
// do not copy the buffer each time. From 2 MiB up the block is sized in huge pages: 3 MiB asked of
// a buffer without capacity reserves 4 MiB less 32 bytes.
void TMemoryStream::Grow(size_t size) {
  if (size > data_.capacity()) {
    size_t capacity = std::max(size, data_.capacity() * 2);
    if (capacity < kHugePage) {
      data_.reserve(capacity);
    } else {
      // A whole number of huge pages including the allocator's header, so that the block is
      // mapped on its own and aligned to them.
      capacity = (capacity + 32 + kHugePage - 1) / kHugePage * kHugePage - 32;
      TBytes bigger;
      // The block is reserved and advised before the old bytes are copied in. Neither the copy nor
      // the resize below exceeds the reserved capacity, so the data stays in the block that was
      // advised.
      bigger.reserve(capacity);
      AdviseHugePages(bigger.data(), capacity);
      bigger.assign(data_.begin(), data_.end());
      data_.swap(bigger);
    }
  }
  data_.resize(size);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = pos_ + count;
  if (end > Size()) Grow(static_cast<size_t>(end));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ = end;
  return count;
}

// A target before the start is moved to 0, but one past the end is kept: Read then gives nothing,
// and Write extends the data up to it.
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t p = origin == soBeginning ? offset : origin == soCurrent ? pos_ + offset : Size() + offset;
  if (p < 0) p = 0;
  pos_ = p;
  return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  data_.resize(static_cast<size_t>(newSize < 0 ? 0 : newSize));
  if (pos_ > newSize) pos_ = newSize;
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

// The source is read from its start, whatever its position was, and the old content is dropped.
void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  data_ = stream.ReadToEnd();
  pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) {
  if (!data_.empty()) stream.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const String& fileName) {
  WriteWholeFile(fileName, [this](TStream& f) {
    SaveToStream(f);
    return true;
  });
}

// ---- TStringStream ----

TStringStream::TStringStream(StringView text, const TEncoding* encoding)
    : encoding_(encoding ? encoding : TEncoding::Default()) {
  data_ = encoding_->GetBytes(text);
}

String TStringStream::DataString() const { return encoding_->GetString(data_); }

void TStringStream::WriteString(StringView text) { WriteBytes(encoding_->GetBytes(text)); }

// ---- THandleStream / TFileStream ----

THandleStream::~THandleStream() {
  if (owns_ && fd_ >= 0) ::close(fd_);
}

int64_t THandleStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
    // A signal that arrives before any data makes the call fail with EINTR, which is no real
    // failure, so the call is repeated.
    if (n < 0 && errno == EINTR) continue;
    // A failed read must not look like the end of the data.
    if (n < 0) throw EReadError(u"Stream read error. " + SysErrorMessage(errno));
    return n;
  }
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::write(fd_, buffer, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EWriteError(u"Stream write error. " + SysErrorMessage(errno));
    return n;
  }
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd_, offset, whence);
  // A handle that cannot seek gives -1 rather than an exception.
  return r < 0 ? -1 : r;
}

void THandleStream::SetSize(int64_t newSize) {
  if (::ftruncate(fd_, newSize) != 0) RaiseLastOSError();
  // ftruncate leaves the file offset alone, so after shrinking it is moved back to the new end;
  // otherwise the next write would leave a gap.
  if (Position() > newSize) Seek(newSize, soBeginning);
}

// Opens in one of three ways: create or empty the file, open a regular file for reading, or open
// an existing one with the other access modes. fmCreate is tested first, with all its bits, before
// the low two bits are read as the access mode.
TFileStream::TFileStream(const String& fileName, uint16_t mode, unsigned rights) : fileName_(fileName) {
  owns_ = true;
  const std::string path = ToUtf8(fileName);
  if ((mode & fmCreate) == fmCreate) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, rights);
    if (fd_ < 0) throw EFCreateError(Format(u"Cannot create file \"%s\". %s", fileName, SysErrorMessage(errno)));
    return;
  }
  if ((mode & 3) == fmOpenRead) {
    // A stream read from a file the system did not make: never a FIFO or a device.
    fd_ = OpenRegularFile(path);
    return;
  }
  int flags = 0;
  switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd_ >= 0) {
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      // Marks the handle as gone, so that the check below raises the error and the base
      // destructor, which runs when this constructor throws, does not close it twice.
      fd_ = -1;
      // Set after close, which may change errno itself.
      errno = EISDIR;
    }
  }
  if (fd_ < 0) throw EFOpenError(Format(u"Cannot open file \"%s\". %s", fileName, SysErrorMessage(errno)));
}

// ---- WriteWholeFile ----

namespace {

// A write-only stream whose bytes go to the sink of a replace.
class TSinkStream final : public TStream {
 public:
  explicit TSinkStream(const IFileSystem::TByteSink& sink) : sink_(sink) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    sink_(std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(count)));
    written_ += count;
    return count;
  }
  // Bytes handed to the sink cannot be taken back, so only questions about the position are
  // answered. Current position and end are the same place, the count written so far.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (offset == 0 && origin != soBeginning) return written_;
    throw EStreamError(u"A file being replaced is written from start to end");
  }
  int64_t Size() override { return written_; }

 private:
  const IFileSystem::TByteSink& sink_;
  int64_t written_ = 0;
};

}  // namespace

bool WriteWholeFile(const String& fileName, const std::function<bool(TStream&)>& write) {
  IFileSystem& files = CurrentFileSystem();
  const std::string path = ToUtf8(fileName);
  TFileStatus status;
  if (files.Stat(path, status) && status.Kind == TFileKind::Other) {
    TFileStream f(fileName, fmCreate);
    return write(f);
  }
  return files.ReplaceFileFrom(path, [&](const IFileSystem::TByteSink& sink) {
    TSinkStream f(sink);
    return write(f);
  });
}

// ---- TStringList ----

TStringList::TStringList() = default;
TStringList::TStringList(bool caseSensitive) : caseSensitive_(caseSensitive) {}
TStringList::TStringList(const TStringList& other) { Assign(other); }
TStringList& TStringList::operator=(const TStringList& other) {
  if (this != &other) Assign(other);
  return *this;
}
TStringList::~TStringList() = default;

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError(Format(u"List index out of bounds (%d)", index));
}

const String& TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[index].text;
}

void TStringList::Put(int index, const String& s) {
  if (sorted_) throw EStringListError(u"Operation not allowed on sorted list");
  CheckIndex(index);
  items_[index].text = s;
}

const TStringList::Object& TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[index].object;
}

void TStringList::PutObject(int index, Object object) {
  CheckIndex(index);
  items_[index].object = std::move(object);
}

// Gives the insertion place for s, or -1 - index when an equal text is present and duplicates are
// ignored. The shift by one keeps index 0 apart from success: 0 becomes -1 and 3 becomes -4, and
// AddObject applies the same formula to get the index back.
int TStringList::InsertSortedIndex(StringView s) {
  int index;
  if (Find(s, index)) {
    if (duplicates_ == dupIgnore) return -1 - index;
    if (duplicates_ == dupError) throw EStringListError(u"String list does not allow duplicates");
  }
  return index;
}

int TStringList::Add(const String& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const String& s, Object object) {
  int index = Count();
  if (sorted_) {
    index = InsertSortedIndex(s);
    // An ignored duplicate: the caller gets the index of the text already there, and the object
    // passed in is dropped.
    if (index < 0) return -1 - index;
  }
  items_.insert(items_.begin() + index, Item{s, std::move(object)});
  return index;
}

int TStringList::AddPair(const String& name, const String& value) { return Add(name + nameValueSeparator_ + value); }

void TStringList::Insert(int index, const String& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const String& s, Object object) {
  // A free insert could break the order that the binary search in Find relies on.
  if (sorted_) throw EStringListError(u"Operation not allowed on sorted list");
  if (index < 0 || index > Count()) throw EStringListError(Format(u"List index out of bounds (%d)", index));
  items_.insert(items_.begin() + index, Item{s, std::move(object)});
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

void TStringList::Clear() { items_.clear(); }

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[index1], items_[index2]);
}

void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Item item = std::move(items_[curIndex]);
  items_.erase(items_.begin() + curIndex);
  // newIndex counts in the list after the removal: moving 0 to 2 in a, b, c, d gives b, c, a, d.
  items_.insert(items_.begin() + newIndex, std::move(item));
}

void TStringList::AddStrings(const TStringList& other) {
  // Adding to the list while walking it would invalidate the iteration, so a copy is walked
  // instead.
  if (&other == this) {
    const TStringList copy(other);
    AddStrings(copy);
    return;
  }
  for (const auto& item : other.items_) AddObject(item.text, item.object);
}

void TStringList::AddStrings(const std::vector<String>& strings) {
  for (const auto& s : strings) Add(s);
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  sorted_ = other.sorted_;
  duplicates_ = other.duplicates_;
  caseSensitive_ = other.caseSensitive_;
  delimiter_ = other.delimiter_;
  quoteChar_ = other.quoteChar_;
  strictDelimiter_ = other.strictDelimiter_;
  nameValueSeparator_ = other.nameValueSeparator_;
  lineBreak_ = other.lineBreak_;
  trailingLineBreak_ = other.trailingLineBreak_;
  writeBOM_ = other.writeBOM_;
  defaultEncoding_ = other.defaultEncoding_;
  // Items are copied as they stand and not through Add. That suits a sorted list too, because the
  // settings that define its order were copied above.
  items_ = other.items_;
}

bool TStringList::Equals(const TStringList& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (items_[i].text != other.items_[i].text) return false;
  return true;
}

int TStringList::CompareStrings(StringView a, StringView b) const {
  return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

int TStringList::IndexOf(StringView s) const {
  if (sorted_) {
    int index;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[i].text, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfName(StringView name) const {
  for (int i = 0; i < Count(); ++i) {
    const String& s = items_[i].text;
    const size_t p = s.find(nameValueSeparator_);
    if (p != String::npos && CompareStrings(StringView(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const void* object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].object.get() == object) return i;
  return -1;
}

// Binary search, so the items must be in CompareStrings order. When s is missing, index is the
// place to insert it: "bb" in a, b, b, c gives 3.
bool TStringList::Find(StringView s, int& index) const {
  bool found = false;
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareStrings(items_[mid].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Unless duplicates are accepted the first hit is final: hi is mid - 1, so lo = mid ends
        // the loop with index at the hit. With dupAccept the search goes on to the left, and "b"
        // in a, b, b, c ends at 1, the first of the equals.
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

// Equal texts keep their order because the sort is stable. sorted_ is left alone, so a list that
// was merely sorted once still takes later additions at its end.
void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::CustomSort(const CompareFunc& compare) {
  // A sorted list keeps the order of CompareStrings, which Find depends on, so the request is
  // ignored there.
  if (sorted_ || Count() < 2) return;
  // Sort a permutation so the comparer sees the list's current indexes.
  std::vector<int> order(Count());
  for (int i = 0; i < Count(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  // Moved only after sorting, since compare may read the texts from the list; each index occurs
  // once in order, so no item is moved from twice.
  for (int i : order) sorted.push_back(std::move(items_[i]));
  items_ = std::move(sorted);
}

void TStringList::SetSorted(bool value) {
  if (value && !sorted_) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  caseSensitive_ = value;
  // The order depends on the case setting, and Find could miss texts in a list ordered by the old
  // one.
  if (sorted_) Sort();
}

String TStringList::Names(int index) const {
  const String& s = Get(index);
  const size_t p = s.find(nameValueSeparator_);
  return p == String::npos ? String() : s.substr(0, p);
}

String TStringList::Values(StringView name) const {
  const int i = IndexOfName(name);
  return i < 0 ? String() : ValueFromIndex(i);
}

// An empty value removes the line instead of storing a bare name, and nothing happens when the
// name is absent. Otherwise the first line with the name is replaced, or a new one is added.
void TStringList::SetValue(StringView name, StringView value) {
  const int i = IndexOfName(name);
  if (!value.empty()) {
    const String line = String(name) + nameValueSeparator_ + String(value);
    if (i < 0)
      Add(line);
    else
      items_[i].text = line;
  } else if (i >= 0) {
    Delete(i);
  }
}

String TStringList::ValueFromIndex(int index) const {
  const String& s = Get(index);
  const size_t p = s.find(nameValueSeparator_);
  // The split is at the first separator, so with '=' the line a=b=c has the name a and the value
  // b=c.
  return p == String::npos ? String() : s.substr(p + 1);
}

void TStringList::SetValueFromIndex(int index, StringView value) {
  if (value.empty()) {
    Delete(index);
    return;
  }
  const String name = Names(index);
  items_[index].text = name + nameValueSeparator_ + String(value);
}

String TStringList::GetTextStr() const {
  size_t size = 0;
  for (const auto& item : items_) size += item.text.size() + lineBreak_.size();
  String out;
  out.reserve(size);
  for (int i = 0; i < Count(); ++i) {
    out += items_[i].text;
    if (trailingLineBreak_ || i + 1 < Count()) out += lineBreak_;
  }
  return out;
}

void TStringList::SetTextStr(StringView text) {
  Clear();
  // When the list uses one of the usual breaks, all three are recognised in the text, even mixed.
  // The text a, CR LF, b, LF, LF gives a, b and one empty line; a break at the very end does not
  // start another line.
  if (lineBreak_ == u"\r\n" || lineBreak_ == u"\n" || lineBreak_ == u"\r") {
    size_t i = 0;
    while (i < text.size()) {
      size_t start = i;
      while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
      Add(String(text.substr(start, i - start)));
      if (i < text.size() && text[i] == u'\r') ++i;
      if (i < text.size() && text[i] == u'\n') ++i;
    }
    return;
  }
  size_t start = 0;
  while (start < text.size()) {
    const size_t p = lineBreak_.empty() ? StringView::npos : text.find(lineBreak_, start);
    if (p == StringView::npos) {
      Add(String(text.substr(start)));
      break;
    }
    Add(String(text.substr(start, p - start)));
    start = p + lineBreak_.size();
  }
}

String TStringList::DelimitedText() const {
  // A single empty text would otherwise give the same result as an empty list, so it is written as
  // two quote characters.
  if (Count() == 1 && items_[0].text.empty()) return String(2, quoteChar_);
  String out;
  for (int i = 0; i < Count(); ++i) {
    const String& s = items_[i].text;
    bool quote = false;
    for (Char c : s) {
      // Quotes are needed where SetDelimitedText would split or misread the text; in the
      // non-strict form that includes blanks and control characters, as they separate items there.
      if (c == quoteChar_ || c == delimiter_ || (!strictDelimiter_ && c <= u' ') || c == 0) {
        quote = true;
        break;
      }
    }
    if (i > 0) out.push_back(delimiter_);
    out += quote ? AnsiQuotedStr(s, quoteChar_) : s;
  }
  return out;
}

// Unless strictDelimiter_ is set, blanks separate items as the delimiter does: with a comma as
// delimiter, the text a b,c gives three items, but two when strict.
void TStringList::SetDelimitedText(StringView text) {
  Clear();
  size_t p = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    if (!strictDelimiter_)
      while (p < n && text[p] >= 1 && text[p] <= u' ') ++p;
  };
  skipBlanks();
  while (p < n) {
    String s;
    if (text[p] == quoteChar_) {
      s = AnsiExtractQuotedStr(text, p, quoteChar_);
    } else {
      const size_t start = p;
      while (p < n && ((!strictDelimiter_ && text[p] > u' ') || strictDelimiter_) && text[p] != delimiter_) ++p;
      s = String(text.substr(start, p - start));
    }
    Add(s);
    skipBlanks();
    if (p < n && text[p] == delimiter_) {
      // A delimiter as the last character is followed by one more, empty item; the loop would end
      // without adding it.
      if (p + 1 == n) Add(String());
      ++p;
      skipBlanks();
    }
  }
}

String TStringList::CommaText() const {
  // The copy takes only the items and keeps its own default settings, so this list's delimiter and
  // quote play no part and need no changing.
  TStringList copy;
  copy.items_ = items_;
  return copy.DelimitedText();  // ',' and '"', not strict
}

void TStringList::SetCommaText(StringView text) {
  const Char d = delimiter_, q = quoteChar_;
  const bool strict = strictDelimiter_;
  delimiter_ = u',';
  quoteChar_ = u'"';
  strictDelimiter_ = false;
  SetDelimitedText(text);
  delimiter_ = d;
  quoteChar_ = q;
  strictDelimiter_ = strict;
}

// encoding goes in as the caller's choice or null and comes out as the encoding used. When it is
// null, a byte order mark decides first and defaultEncoding_ comes next. bomLength is the number
// of leading bytes left out of the text.
String TStringList::DecodeBytes(const uint8_t* data, size_t size, const TEncoding*& encoding, size_t& bomLength) const {
  bomLength = 0;
  if (!encoding) {
    bomLength = TEncoding::GetBufferEncoding(data, size, encoding, nullptr);
    if (!encoding) {
      const std::string_view bytes(reinterpret_cast<const char*>(data), size);
      encoding = defaultEncoding_;
      // Bytes that are not UTF-8 were written by an ANSI program.
      if (encoding->CodePage() == 65001 && !IsValidUtf8(bytes)) encoding = TEncoding::ANSI();
    }
  } else {
    bomLength = TEncoding::GetBufferEncoding(data, size, encoding, encoding);
  }
  return encoding->GetString(data + bomLength, size - bomLength);
}

// Reads from the current position and does not rewind. The encoding found goes no further than
// this call, so a later save uses its own argument or defaultEncoding_.
void TStringList::LoadFromStream(TStream& stream, const TEncoding* encoding) {
  const TBytes bytes = stream.ReadToEnd();
  size_t bom;
  SetTextStr(DecodeBytes(bytes.data(), bytes.size(), encoding, bom));
}

void TStringList::SaveToStream(TStream& stream, const TEncoding* encoding) const {
  if (!encoding) encoding = defaultEncoding_;
  if (writeBOM_) stream.WriteBytes(encoding->GetPreamble());
  stream.WriteBytes(encoding->GetBytes(GetTextStr()));
}

void TStringList::LoadFromFile(const String& fileName, const TEncoding* encoding) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f, encoding);
}

void TStringList::SaveToFile(const String& fileName, const TEncoding* encoding) {
  WriteWholeFile(fileName, [&](TStream& f) {
    SaveToStream(f, encoding);
    return true;
  });
}

std::vector<String> TStringList::ToVector() const {
  std::vector<String> out;
  out.reserve(items_.size());
  for (const auto& item : items_) out.push_back(item.text);
  return out;
}

}  // namespace ql
