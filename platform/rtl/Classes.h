// Streams and the string list of the run-time library, as the system's code uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "platform/rtl/Encoding.h"

namespace ql {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Not thread-safe; one owner at a time.
class TStream {
 public:
  virtual ~TStream();

  // Reads or writes up to count bytes; returns how many were moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }

  // All or nothing: EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteBytes(const TBytes& bytes) { WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); }
  // Copies count bytes from source's position; count 0 copies all of source from its start.
  int64_t CopyFrom(TStream& source, int64_t count);
  // Everything from the position to the end.
  TBytes ReadToEnd();
};

// A growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t newSize) override;

  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  const TBytes& Bytes() const { return data_; }
  void Clear();
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName);

 protected:
  // Makes room for `size` bytes and sets the size to it; growth at least doubles the capacity.
  void Grow(size_t size);

  TBytes data_;
  int64_t pos_ = 0;
};

class TBytesStream : public TMemoryStream {
 public:
  TBytesStream() = default;
  explicit TBytesStream(TBytes bytes) { data_ = std::move(bytes); }
};

// A memory stream over the bytes of a text in an encoding (UTF-8 without mark by default).
class TStringStream : public TBytesStream {
 public:
  explicit TStringStream(StringView text = {}, const TEncoding* encoding = nullptr);
  String DataString() const;
  void WriteString(StringView text);
  const TEncoding* Encoding() const { return encoding_; }

 private:
  const TEncoding* encoding_;
};

// A stream over an open file descriptor; closes it when it owns it.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int fd, bool owns = false) : fd_(fd), owns_(owns) {}
  ~THandleStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int Handle() const { return fd_; }

 protected:
  THandleStream() = default;
  int fd_ = -1;
  bool owns_ = false;
};

// File open modes. Share flags are accepted for the callers' sake; Linux does not enforce them.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// A file. Errors: EFCreateError "Cannot create file \"<name>\". <reason>",
// EFOpenError "Cannot open file \"<name>\". <reason>".
class TFileStream : public THandleStream {
 public:
  TFileStream(const String& fileName, uint16_t mode, unsigned rights = 0666);
  const String& FileName() const { return fileName_; }

 private:
  String fileName_;
};

// Writes the whole content of a file: `write` puts it on the stream it is given and returns true,
// or false to keep the old content. A regular file (or a new one) is replaced as
// IFileSystem::ReplaceFileFrom does, so that a failed, interrupted or dropped write leaves the old
// content whole: EFCreateError (EFileCreateError) when the temporary file or the rename fails,
// EWriteError (EFileWriteError) when writing it does. Anything else that exists at the path, a
// device or a FIFO such as /dev/stdout, cannot be replaced and is written in place through a
// TFileStream (its errors), as before. The stream only writes; its position is what was written
// so far. True when the content was written.
bool WriteWholeFile(const String& fileName, const std::function<bool(TStream&)>& write);

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The string list: texts with an optional object each, optionally sorted, with name=value access
// and line/delimited text forms. Objects are shared pointers (nothing to free by hand).
// Not thread-safe. Index errors raise EStringListError "List index out of bounds (<i>)".
class TStringList {
 public:
  using Object = std::shared_ptr<void>;
  using CompareFunc = std::function<int(const TStringList& list, int index1, int index2)>;

  TStringList();
  explicit TStringList(bool caseSensitive);
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);
  virtual ~TStringList();

  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  const String& operator[](int index) const { return Get(index); }
  const String& Get(int index) const;
  void Put(int index, const String& s);
  const Object& Objects(int index) const;
  void PutObject(int index, Object object);
  template <class T>
  std::shared_ptr<T> ObjectAs(int index) const {
    return std::static_pointer_cast<T>(Objects(index));
  }

  virtual int Add(const String& s);
  int AddObject(const String& s, Object object);
  int AddPair(const String& name, const String& value);
  void Append(const String& s) { Add(s); }
  virtual void Insert(int index, const String& s);
  void InsertObject(int index, const String& s, Object object);
  virtual void Delete(int index);
  virtual void Clear();
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void AddStrings(const TStringList& other);
  void AddStrings(const std::vector<String>& strings);
  virtual void Assign(const TStringList& other);
  bool Equals(const TStringList& other) const;

  virtual int IndexOf(StringView s) const;
  int IndexOfName(StringView name) const;
  int IndexOfObject(const void* object) const;
  // Binary search of a sorted list; index is where s is or would go.
  virtual bool Find(StringView s, int& index) const;
  virtual void Sort();
  void CustomSort(const CompareFunc& compare);

  // name=value lines (the separator is NameValueSeparator).
  String Names(int index) const;
  String Values(StringView name) const;
  // An empty value deletes the line.
  void SetValue(StringView name, StringView value);
  String ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, StringView value);

  // Lines joined with LineBreak (after each line when TrailingLineBreak).
  String Text() const { return GetTextStr(); }
  void SetText(StringView text) { SetTextStr(text); }
  String CommaText() const;
  void SetCommaText(StringView text);
  String DelimitedText() const;
  void SetDelimitedText(StringView text);

  // No BOM in the bytes: UTF-8 when they are valid UTF-8, else ANSI, unless an encoding is given.
  virtual void LoadFromStream(TStream& stream, const TEncoding* encoding = nullptr);
  virtual void SaveToStream(TStream& stream, const TEncoding* encoding = nullptr) const;
  void LoadFromFile(const String& fileName, const TEncoding* encoding = nullptr);
  virtual void SaveToFile(const String& fileName, const TEncoding* encoding = nullptr);

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() {
    if (updateCount_ > 0) --updateCount_;
  }
  int UpdateCount() const { return updateCount_; }

  std::vector<String> ToVector() const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);
  Char Delimiter() const { return delimiter_; }
  void SetDelimiter(Char value) { delimiter_ = value; }
  Char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(Char value) { quoteChar_ = value; }
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool value) { strictDelimiter_ = value; }
  Char NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(Char value) { nameValueSeparator_ = value; }
  const String& LineBreak() const { return lineBreak_; }
  void SetLineBreak(StringView value) { lineBreak_ = String(value); }
  bool TrailingLineBreak() const { return trailingLineBreak_; }
  void SetTrailingLineBreak(bool value) { trailingLineBreak_ = value; }
  bool WriteBOM() const { return writeBOM_; }
  void SetWriteBOM(bool value) { writeBOM_ = value; }
  const TEncoding* DefaultEncoding() const { return defaultEncoding_; }
  void SetDefaultEncoding(const TEncoding* value) { defaultEncoding_ = value; }

  // Range-for over the texts.
  class const_iterator {
   public:
    const_iterator(const TStringList* list, int index) : list_(list), index_(index) {}
    const String& operator*() const { return list_->Get(index_); }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

   private:
    const TStringList* list_;
    int index_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, Count()); }

 protected:
  virtual String GetTextStr() const;
  virtual void SetTextStr(StringView text);
  // Compares two entries as this list's CaseSensitive setting says.
  virtual int CompareStrings(StringView a, StringView b) const;
  // Decodes loaded bytes (after any BOM) as the list's loading rule says; reports what it chose.
  String DecodeBytes(const uint8_t* data, size_t size, const TEncoding*& encoding, size_t& bomLength) const;

 private:
  struct Item {
    String text;
    Object object;
  };
  void CheckIndex(int index) const;
  int InsertSortedIndex(StringView s);

  std::vector<Item> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool caseSensitive_ = false;
  Char delimiter_ = u',';
  Char quoteChar_ = u'"';
  bool strictDelimiter_ = false;
  Char nameValueSeparator_ = u'=';
  String lineBreak_ = u"\r\n";
  bool trailingLineBreak_ = true;
  bool writeBOM_ = true;
  const TEncoding* defaultEncoding_ = TEncoding::Default();
  int updateCount_ = 0;
};

using TStrings = TStringList;

}  // namespace ql
