// Interfaces of the lexing and parsing kit shared by the expression language and the project text
// language: text ranges and positions, the character reader, tokens, lexers, syntax-tree nodes,
// parse errors, parse results and parsers. Offsets are 1-based UTF-16 indexes, end offsets are
// exclusive, -1 means "not set". The token kind T, node type N and error type E are enumerations
// supplied by each language.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"

namespace ql {

class ITextRange;
using ITextRangePtr = std::shared_ptr<ITextRange>;
class ITextPosition;
using ITextPositionPtr = std::shared_ptr<ITextPosition>;
class ITextPositionRange;
using ITextPositionRangePtr = std::shared_ptr<ITextPositionRange>;
class ITextReader;
using ITextReaderPtr = std::shared_ptr<ITextReader>;

// A span of offsets; may be stored out of order (end before start).
class ITextRange {
 public:
  virtual ~ITextRange() = default;
  virtual int32_t GetAbsoluteLength() const = 0;
  virtual int32_t GetEndOffset() const = 0;
  virtual int32_t GetFirstOffset() const = 0;
  virtual bool GetIsNormalised() const = 0;
  virtual bool GetIsZeroLength() const = 0;
  virtual int32_t GetLastOffset() const = 0;
  virtual int32_t GetLength() const = 0;
  virtual int32_t GetStartOffset() const = 0;
  virtual bool BordersOn(const ITextRange& range) const = 0;
  virtual bool BordersOn(int32_t offset) const = 0;
  virtual ITextRangePtr Clone() const = 0;
  virtual int CompareTo(const ITextRange& range) const = 0;
  virtual bool Contains(int32_t offset) const = 0;
  virtual bool IsEqualTo(const ITextRange& range) const = 0;
  virtual bool IntersectsWith(const ITextRange& range) const = 0;
  virtual bool IntersectsWith(int32_t offset) const = 0;
  virtual bool OverlapsWith(const ITextRange& range) const = 0;
  virtual ITextRange& Normalise() = 0;
  virtual ITextRangePtr NormalisedTextRange() const = 0;
  virtual String ToString() const = 0;
};

// An immutable place in a text: 1-based line and column (UTF-16 units) and offset.
class ITextPosition {
 public:
  virtual ~ITextPosition() = default;
  virtual int32_t GetCharacter() const = 0;
  virtual int32_t GetLine() const = 0;
  virtual bool GetIsEmpty() const = 0;
  virtual int32_t GetOffset() const = 0;
  virtual ITextPositionPtr Clone() const = 0;
  virtual int CompareTo(const ITextPosition& position) const = 0;
  virtual bool IsEqualTo(const ITextPosition& position) const = 0;
  virtual String ToString() const = 0;
};

// Two positions; each setter stores a private copy.
class ITextPositionRange {
 public:
  virtual ~ITextPositionRange() = default;
  virtual ITextPositionPtr GetEndPosition() const = 0;
  virtual void SetEndPosition(const ITextPositionPtr& value) = 0;
  virtual ITextPositionPtr GetFirstPosition() const = 0;
  virtual bool GetIsEmpty() const = 0;
  virtual bool GetIsNormalised() const = 0;
  virtual bool GetIsZeroLength() const = 0;
  virtual ITextPositionPtr GetLastPosition() const = 0;
  virtual int32_t GetLines() const = 0;
  virtual ITextPositionPtr GetStartPosition() const = 0;
  virtual void SetStartPosition(const ITextPositionPtr& value) = 0;
  virtual int32_t GetLength() const = 0;
  virtual ITextPositionRangePtr NormalisedTextPositionRange() const = 0;
  virtual bool BordersOn(const ITextPositionRange& range) const = 0;
  virtual bool BordersOn(const ITextPosition& position) const = 0;
  virtual ITextPositionRangePtr Clone() const = 0;
  virtual bool Contains(const ITextPositionRange& range) const = 0;
  virtual bool Contains(const ITextPosition& position) const = 0;
  virtual bool Contains(int32_t offset) const = 0;
  virtual bool EqualTo(const ITextPositionRange& range) const = 0;
  virtual bool IntersectsWith(const ITextPositionRange& range) const = 0;
  virtual bool IntersectsWith(const ITextPosition& position) const = 0;
  virtual ITextPositionRange& Normalise() = 0;
  virtual bool OverlapsWith(const ITextPositionRange& range) const = 0;
  virtual String ToString() const = 0;
};

// Reads a text character by character, with a stack of saved positions.
class ITextReader {
 public:
  virtual ~ITextReader() = default;
  virtual bool GetHasStackEntries() const = 0;
  virtual bool GetIsAtEnd() const = 0;
  virtual bool GetIsAtStart() const = 0;
  virtual int32_t GetLength() const = 0;
  virtual int32_t GetOffset() const = 0;
  virtual void SetOffset(int32_t value) = 0;
  virtual int32_t GetLine() const = 0;
  virtual void SetLine(int32_t value) = 0;
  virtual const String& GetContent() const = 0;
  virtual void SetContent(const String& value) = 0;
  // The first character of the text; stays valid until the content is replaced.
  virtual const Char* GetOrigin() const = 0;
  virtual String SubString(int32_t index, int32_t count) const = 0;
  virtual Char Peek() const = 0;
  virtual Char Peek(int32_t n) const = 0;
  virtual Char PeekReverse() const = 0;
  virtual Char PeekReverse(int32_t n) const = 0;
  virtual void Push() = 0;
  virtual bool Pop() = 0;
  virtual void Drop() = 0;
  virtual void PopAll() = 0;
  virtual Char Current() const = 0;
  virtual Char Read() = 0;
  virtual Char ReadReverse() = 0;
  virtual bool ReadTo(Char c) = 0;
  virtual bool ReadTo(Char c, bool inclusive) = 0;
  virtual bool ReadReverseTo(Char c) = 0;
  virtual bool ReadReverseTo(Char c, bool inclusive) = 0;
};

// One token of a lexer run. Its text is a view into the reader's content.
template <class T>
class IToken {
 public:
  virtual ~IToken() = default;
  virtual int32_t GetStartOffset() const = 0;
  virtual int32_t GetEndOffset() const = 0;
  virtual int32_t GetLength() const = 0;
  virtual T GetTokenKind() const = 0;
  virtual String GetText() const = 0;
  // The same characters as GetText, without a copy.
  virtual StringView GetTextView() const = 0;
  virtual int32_t GetTokenIndex() const = 0;
  virtual int32_t GetLine() const = 0;
  virtual int32_t GetCharacter() const = 0;
  virtual ITextRangePtr GetTextRange() const = 0;
  virtual ITextPositionRangePtr GetTextPositionRange() const = 0;
  virtual String ToString() const = 0;
  virtual String ToDisplayString() const = 0;
  virtual bool IsTokenKind(T kind) const = 0;
  virtual ITextPositionPtr GetStartPosition() const = 0;
  virtual ITextPositionPtr GetEndPosition() const = 0;
};
template <class T>
using ITokenPtr = std::shared_ptr<IToken<T>>;

// Cuts a reader's text into tokens; keeps a stack of saved states for look-ahead.
template <class T>
class ILexer {
 public:
  virtual ~ILexer() = default;
  virtual int32_t GetCurrentLine() const = 0;
  virtual int32_t GetCurrentChar() const = 0;
  virtual int32_t GetOffset() const = 0;
  virtual ITokenPtr<T> Next() = 0;
  virtual ITokenPtr<T> PeekNext() = 0;
  virtual T PeekNextID() = 0;
  virtual T GetEndTokenID() const = 0;
  virtual bool IsAtEnd() const = 0;
  virtual bool IsAtStart() const = 0;
  virtual ITextPositionPtr TextPosition() const = 0;
  virtual String SubString(int32_t index, int32_t count) const = 0;
  virtual void Push() = 0;
  virtual void Pop() = 0;
  virtual void Drop() = 0;
  virtual void Reset() = 0;
};
template <class T>
using ILexerPtr = std::shared_ptr<ILexer<T>>;

template <class N>
class IASTNode;
template <class N>
using IASTNodePtr = std::shared_ptr<IASTNode<N>>;

// The children of one node; the owner is a non-owning link.
template <class N>
class IASTNodeList {
 public:
  virtual ~IASTNodeList() = default;
  virtual int32_t GetCount() const = 0;
  virtual const IASTNodePtr<N>& GetItem(int32_t index) const = 0;
  virtual void Add(const IASTNodePtr<N>& node) = 0;
  virtual IASTNode<N>* GetParentNode() const = 0;
  virtual void SetParentNode(IASTNode<N>* value) = 0;
};

// A syntax-tree node. Children are owned; the parent link is not.
template <class N>
class IASTNode {
 public:
  virtual ~IASTNode() = default;
  virtual N GetNodeType() const = 0;
  virtual IASTNode<N>* GetParentNode() const = 0;
  virtual void SetParentNode(IASTNode<N>* value) = 0;
  virtual int32_t GetChildNodeCount() const = 0;
  // Created on first call; lives as long as the node.
  virtual IASTNodeList<N>& GetChildNodes() = 0;
  virtual String GetDisplayText() const = 0;
  virtual String ToString() const = 0;
  virtual bool GetIsRoot() const = 0;
  virtual int32_t GetLength() const = 0;
  virtual ITextRangePtr GetTextRange() const = 0;
  virtual ITextPositionRangePtr GetTextPositionRange() const = 0;
  virtual ITextPositionPtr GetStartTextPosition() const = 0;
  virtual void SetStartTextPosition(const ITextPositionPtr& value) = 0;
  virtual ITextPositionPtr GetEndTextPosition() const = 0;
  virtual void SetEndTextPosition(const ITextPositionPtr& value) = 0;
  virtual bool Contains(int32_t offset) const = 0;
  virtual IASTNode<N>* FindAncestor(N nodeType) = 0;
  virtual IASTNodePtr<N> FindDescendant(int32_t offset, N nodeType) = 0;
  virtual IASTNodePtr<N> FindNode(int32_t offset) = 0;
  virtual IASTNodePtr<N> FindNodeRecursive(int32_t offset) = 0;
  virtual bool IntersectsWith(int32_t offset) const = 0;
  virtual bool IsType(N nodeType) const = 0;
  // Called by the child list after a child was added.
  virtual void ChildAdded(const IASTNodePtr<N>& child) = 0;
};

// One positioned parse error.
template <class E>
class IParseError {
 public:
  virtual ~IParseError() = default;
  virtual const String& GetErrorDescription() const = 0;
  virtual ITextPositionRangePtr GetTextPositionRange() const = 0;
  virtual E GetErrorType() const = 0;
};
template <class E>
using IParseErrorPtr = std::shared_ptr<IParseError<E>>;

template <class E>
class IParseErrors {
 public:
  virtual ~IParseErrors() = default;
  virtual int32_t GetCount() const = 0;
  // None when the index is out of range.
  virtual IParseErrorPtr<E> GetItem(int32_t index) const = 0;
  virtual void Add(const IParseErrorPtr<E>& error) = 0;
};
template <class E>
using IParseErrorsPtr = std::shared_ptr<IParseErrors<E>>;

// The outcome of one parse: the range parsed, the root node and the errors.
template <class N, class E>
class IParseData {
 public:
  virtual ~IParseData() = default;
  virtual ITextRangePtr GetRange() const = 0;
  virtual void SetRange(const ITextRangePtr& value) = 0;
  virtual IASTNodePtr<N> GetRootNode() const = 0;
  virtual void SetRootNode(const IASTNodePtr<N>& value) = 0;
  virtual IParseErrorsPtr<E> GetErrors() const = 0;
  virtual bool HasErrors() const = 0;
};
template <class N, class E>
using IParseDataPtr = std::shared_ptr<IParseData<N, E>>;

template <class N, class E>
class IParser {
 public:
  virtual ~IParser() = default;
  virtual IParseDataPtr<N, E> Parse(const ITextReaderPtr& reader) = 0;
  virtual IParseDataPtr<N, E> Parse(const ITextReaderPtr& reader, int32_t line, int32_t offset) = 0;
  virtual IParseDataPtr<N, E> Parse(const String& text) = 0;
};
template <class N, class E>
using IParserPtr = std::shared_ptr<IParser<N, E>>;

}  // namespace ql
