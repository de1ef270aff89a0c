// The compiled form of a VBScript text: expression and statement trees with names already bound to
// local slots and class members where the text decides them. A compiled unit is immutable once
// made, so engines on several threads may run the same unit (the compile cache shares them).
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/activescript/vbscript/Value.h"

namespace ql::vbs {

struct ClassDecl;
struct ProcDecl;

enum class EK : uint8_t { Lit, Ident, Member, Call, WithObj, Me, New, Unary, Binary, Paren, Is };
enum TOp : uint8_t {
  opNone,
  opNeg,
  opNot,
  opPow,
  opMul,
  opDiv,
  opIntDiv,
  opMod,
  opAdd,
  opSub,
  opConcat,
  opEq,
  opNe,
  opLt,
  opGt,
  opLe,
  opGe,
  opAnd,
  opOr,
  opXor,
  opEqv,
  opImp
};

struct Expr {
  EK Kind;
  TOp Op = opNone;
  int32_t Line = 0, Col = 0;
  Value Lit;
  String Name;          // as written (identifiers, members, New's class)
  String UName;         // upper-cased
  int32_t Slot = -1;    // a local of the enclosing procedure, declared or implicit
  int32_t Member = -1;  // a member of the enclosing class
  int32_t Gid = -1;     // the unit's name table, for names bound at run time
  bool Parens = false;  // Call: written with parentheses
  std::unique_ptr<Expr> A, B;
  std::vector<std::unique_ptr<Expr>> Args;  // Call arguments; a missing one is null
};
using ExprP = std::unique_ptr<Expr>;

enum class SK : uint8_t {
  Call,
  Assign,
  Set,
  Dim,
  ReDim,
  Erase,
  If,
  Select,
  For,
  ForEach,
  Do,
  While,
  With,
  Exit,
  OnErrorResume,
  OnErrorGoto0,
  Const,
  Nop
};
enum TExit : uint8_t { exNone, exDo, exFor, exSub, exFunction, exProperty };

struct Stmt;
using Body = std::vector<std::unique_ptr<Stmt>>;

struct DimItem {
  String Name, UName;
  int32_t Slot = -1, Member = -1, Gid = -1;
  std::vector<ExprP> Bounds;  // Dim a(1, 2) / ReDim a(n)
  bool IsArray = false;       // Dim a() or a(...)
};

struct Branch {
  std::vector<ExprP> Conds;  // If/ElseIf: one; Case: the list; Else: none
  Body Stmts;
};

struct Stmt {
  SK Kind;
  int32_t Line = 0, Col = 0;
  ExprP Target, Value1, From, To, StepE;
  std::vector<DimItem> Dims;  // Dim/ReDim/Erase/Const
  std::vector<ExprP> Values;  // Const values
  std::vector<Branch> Branches;
  Body Stmts;
  bool Preserve = false;
  bool AppendSelf = false;             // s = s & x: appended in place
  bool PreTest = true, Until = false;  // Do loops; no condition when Value1 is null
  TExit Exit = exNone;
};

enum TProcKind : uint8_t { pkSub, pkFunction, pkGet, pkLet, pkSet };

struct Param {
  String Name;
  bool ByVal = false;
  bool IsArray = false;
};

struct ProcDecl {
  String Name, UName;
  TProcKind Kind = pkSub;
  std::vector<Param> Params;
  // Upper-cased; params first, then the result slot, then Dims and Consts (Declared in all), then the
  // implicit locals: the other names of the text, made when first assigned.
  std::vector<String> Locals;
  std::unordered_map<String, int32_t> LocalIndex;
  int32_t Declared = 0;
  int32_t ResultSlot = -1;
  Body Stmts;
  bool Public = true, Default = false;
  int32_t Line = 0;
  ClassDecl* Class = nullptr;
};

struct ClassMember {
  String Name;
  bool Public = true;
  int32_t Field = -1;          // a variable of the instance
  ProcDecl* Method = nullptr;  // Sub or Function
  ProcDecl* Get = nullptr;
  ProcDecl* Let = nullptr;
  ProcDecl* SetP = nullptr;
};

struct ClassDecl {
  String Name, UName;
  std::vector<DimItem> Fields;
  std::vector<std::unique_ptr<ProcDecl>> Procs;
  std::vector<ClassMember> Members;
  std::unordered_map<String, int32_t> MemberIndex;
  int32_t DefaultMember = -1;
  ProcDecl* Initialize = nullptr;
  ProcDecl* Terminate = nullptr;
};

struct Unit {
  Body Stmts;
  std::vector<std::unique_ptr<ProcDecl>> Procs;  // global procedures
  std::vector<std::unique_ptr<ClassDecl>> Classes;
  std::vector<String> Names;                          // upper-cased names bound at run time (Expr::Gid)
  std::vector<std::pair<String, String>> GlobalDims;  // upper-cased and written names of global Dims
  bool OptionExplicit = false;
  bool Expression = false;  // Stmts is empty and Expr holds the expression
  ExprP Expr;
};
using UnitPtr = std::shared_ptr<const Unit>;

// Compiles a text; a VbsError (Compile set, position zero-based) for a syntax error. Texts already
// compiled come from a cache shared by every engine of the process.
UnitPtr Compile(const String& text, bool expression);
UnitPtr CompileUncached(const String& text, bool expression);

}  // namespace ql::vbs
