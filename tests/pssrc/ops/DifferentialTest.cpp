// The interpreter against Ghostscript: every snippet runs in `stopped` on both (psrun and
// `gs -q -dNODISPLAY`) from one generated program, which then writes the operand stack in a canonical
// form, one line per snippet. Where our rules differ on purpose, the case gives our line and says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// One row of the table: a snippet of PostScript and the verdict expected for it. buildProgram()
// reads name and program to generate the run, and the test reads all four fields to judge it. The
// fields are plain pointers to string literals, so a row owns nothing and can be copied or kept by
// reference freely. Rows come in two shapes: both last fields null, where Ghostscript decides, or
// both given, where the row itself decides.
struct DiffCase {
    // The key that ties a row to its line of output. It is printed followed by a bar, and
    // linesByName() cuts the line at the first bar, so a name must hold no bar. It goes into the
    // generated program inside a PostScript string without passing through escapeString(), so it
    // must hold no unbalanced parenthesis and no backslash either. Names must also be unique: with
    // two rows of one name, the later line would replace the earlier one in the map and both rows
    // would be judged by it.
    const char* name;
    // The snippet's source as it would be typed, with no escaping for the string it later travels
    // in, since escapeString() adds that. It may fail, since it runs in stopped, and whatever it
    // leaves on the operand stack is its result. Text that it prints itself becomes part of its
    // line as well. A newline printed by the snippet would end the line early, and the dump after
    // it would then sit on a line without a bar and be dropped.
    const char* program;
    // Null and the empty string mean different things here. An empty string is a full expectation,
    // that psrun leaves nothing on the stack, as in if_number, where 0 counts as false and the
    // procedure is not run. A line is written in the form of the dump, bottom of the stack first,
    // with an error as ERR: and its name. Spacing and the spelling of reals are free, because the
    // test passes this text through canonical() too: R:3e10 and R:30000000000 are the same
    // expectation.
    const char* ours;        // null: Ghostscript's line holds
    // Takes no part in the comparison and is shown when the line in ours does not match. It must
    // be given whenever ours is, because the failure message streams it without a test for null.
    const char* difference;  // why ours differs
};

// The canonical dump: I: integer, R: real, B: boolean, N:/X: literal/executable name, S: string bytes,
// A[..]/P[..] array/procedure, D: dictionary length, O: operator name, M mark, null, ERR errorname.
constexpr char kPrologue[] = R"PS(
/Dump 30 dict def
Dump begin
/integertype { (I:) print 40 string cvs print } def
/realtype { (R:) print 40 string cvs print } def
/booleantype { (B:) print 40 string cvs print } def
/nametype { dup xcheck { (X:) } { (N:) } ifelse print 200 string cvs print } def
/stringtype { (S:) print { 40 string cvs print (,) print } forall } def
/arraytype { dup xcheck { (P[) } { (A[) } ifelse print { DumpOne ( ) print } forall (]) print } def
/packedarraytype /arraytype load def
/dicttype { (D:) print length 40 string cvs print } def
/marktype { pop (M) print } def
/nulltype { pop (null) print } def
/savetype { pop (SAVE) print } def
/operatortype {
  (O:) print 200 string cvs (--) anchorsearch { pop } if
  dup length 2 ge { dup dup length 2 sub 2 getinterval (--) eq { 0 1 index length 2 sub getinterval } if } if
  print
} def
end
/DumpOne { dup type dup Dump exch known { Dump exch get exec } { (T:) print 40 string cvs print pop } ifelse } def
/DumpStack { count array astore { DumpOne ( ) print } forall (\n) print } def
)PS";

// All rows run in this order in one interpreter, so a row can be affected by those before it. Only
// the operand stack, the dictionary stack and the recorded error name are reset between rows.
// Definitions in userdict, the graphics state, the object format and open saves carry over, which
// is why snippets begin with initmatrix or grestoreall, or end by setting a value back. A new row
// must do the same, must leave the dump's own names (Dump, DumpOne, DumpStack) and the operators
// they call usable, and must not move ahead of rows that need a fresh state.
const DiffCase kCases[] = {
    // first, while no save is open (snippets that fail between save and restore leave theirs open)
    {"global_put_before_save", "true setglobal /g 1 array def false setglobal g 0 [ 1 ] put g 0 get length", "I:1 ",
     "only local objects made after a save are refused: a restore never frees what was made before the first"},
    // operand stack
    {"push", "1 2 3", nullptr, nullptr},
    {"pop", "1 2 pop", nullptr, nullptr},
    {"pop_empty", "pop", nullptr, nullptr},
    {"exch", "1 2 exch", nullptr, nullptr},
    {"exch_one", "1 exch", nullptr, nullptr},
    {"dup", "5 dup", nullptr, nullptr},
    {"dup_empty", "dup", nullptr, nullptr},
    {"copy_n", "1 2 3 3 copy", nullptr, nullptr},
    {"copy_zero", "1 2 0 copy", nullptr, nullptr},
    {"copy_too_many", "1 2 5 copy", nullptr, nullptr},
    {"copy_negative", "1 2 -1 copy", "I:1 I:2 ", "a negative count copies nothing"},
    {"copy_string", "(ab) (xyz) copy", nullptr, nullptr},
    {"copy_string_target_changed", "(ab) (xyz) dup 3 1 roll copy pop", nullptr, nullptr},
    {"copy_string_short", "(pqr) (xy) copy", nullptr, nullptr},
    {"copy_array", "[1 2] [3 4 5] copy", nullptr, nullptr},
    {"copy_dict", "<< /a 1 /b 2 >> 5 dict copy length", nullptr, nullptr},
    {"copy_mixed", "(ab) [1 2 3] copy", nullptr, nullptr},
    {"index0", "1 2 3 0 index", nullptr, nullptr},
    {"index2", "1 2 3 2 index", nullptr, nullptr},
    {"index_under", "1 2 3 3 index", nullptr, nullptr},
    {"index_negative", "1 2 -1 index", "I:1 I:2 I:-1 ERR:stackunderflow ",
     "a negative index is stackunderflow, as any index outside the stack"},
    {"roll_up", "1 2 3 3 1 roll", nullptr, nullptr},
    {"roll_down", "1 2 3 3 -1 roll", nullptr, nullptr},
    {"roll_big", "1 2 3 4 4 1000001 roll", nullptr, nullptr},
    {"roll_zero", "1 2 3 0 5 roll", nullptr, nullptr},
    {"roll_under", "1 2 3 4 1 roll", nullptr, nullptr},
    {"roll_type", "1 2 (a) 1 roll", nullptr, nullptr},
    {"clear", "1 2 3 clear", nullptr, nullptr},
    {"count", "1 2 3 count", nullptr, nullptr},
    {"count_empty", "count", nullptr, nullptr},
    {"mark_counttomark", "1 mark 2 3 counttomark", nullptr, nullptr},
    {"counttomark_none", "1 2 counttomark", nullptr, nullptr},
    {"cleartomark", "1 mark 2 3 cleartomark", nullptr, nullptr},
    {"cleartomark_none", "1 2 cleartomark", nullptr, nullptr},
    {"brackets_mark", "[ 1 2 counttomark", nullptr, nullptr},
    {"null", "null", nullptr, nullptr},
    {"aload", "[1 2 3] aload", nullptr, nullptr},
    {"astore", "1 2 3 3 array astore", nullptr, nullptr},
    {"astore_under", "1 3 array astore", nullptr, nullptr},
    {"countdictstack", "countdictstack", nullptr, nullptr},
    {"dictstack", "countdictstack array dictstack length", nullptr, nullptr},
    // arithmetic
    {"add_int", "1 2 add", nullptr, nullptr},
    {"add_real", "1 2.5 add", nullptr, nullptr},
    {"add_overflow", "2147483647 1 add", "R:2147483648 ", "integers are 32 bits: an overflow gives a real"},
    {"add_type", "1 (a) add", nullptr, nullptr},
    {"add_under", "1 add", nullptr, nullptr},
    {"sub", "10 3 sub", nullptr, nullptr},
    {"sub_overflow", "-2147483648 1 sub", "R:-2147483649 ", "integers are 32 bits: an overflow gives a real"},
    {"mul", "6 7 mul", nullptr, nullptr},
    {"mul_overflow", "65536 65536 mul", "R:4294967296 ", "integers are 32 bits: an overflow gives a real"},
    {"mul_real", "1.5 2 mul", nullptr, nullptr},
    {"div", "7 2 div", nullptr, nullptr},
    {"div_exact", "6 3 div", nullptr, nullptr},
    {"div_zero", "1 0 div", nullptr, nullptr},
    {"idiv", "7 2 idiv", nullptr, nullptr},
    {"idiv_neg", "-7 2 idiv", nullptr, nullptr},
    {"idiv_zero", "7 0 idiv", nullptr, nullptr},
    {"idiv_real", "7.5 2 idiv", "I:3 ", "reals are truncated to integers"},
    {"mod", "7 3 mod", nullptr, nullptr},
    {"mod_neg", "-7 2 mod", nullptr, nullptr},
    {"mod_zero", "7 0 mod", nullptr, nullptr},
    {"abs", "-5 abs", nullptr, nullptr},
    {"abs_min", "-2147483648 abs", "R:2147483648 ", "integers are 32 bits: the result is a real"},
    {"abs_real", "-2.5 abs", nullptr, nullptr},
    {"neg", "5 neg", nullptr, nullptr},
    {"neg_min", "-2147483648 neg", "R:2147483648 ", "integers are 32 bits: the result is a real"},
    {"ceiling", "2.3 ceiling -2.3 ceiling 4 ceiling", nullptr, nullptr},
    {"floor", "2.7 floor -2.7 floor 4 floor", nullptr, nullptr},
    {"round", "2.5 round -2.5 round 2.4 round", nullptr, nullptr},
    {"truncate", "2.7 truncate -2.7 truncate", nullptr, nullptr},
    {"sqrt", "16 sqrt 2 sqrt", nullptr, nullptr},
    {"atan", "0 1 atan 1 0 atan -1 0 atan 1 1 atan", nullptr, nullptr},
    {"cos_sin", "0 cos 90 sin 180 cos", nullptr, nullptr},
    {"exp", "2 8 exp 9 0.5 exp", nullptr, nullptr},
    {"ln_log", "100 log 1 ln", nullptr, nullptr},
    {"max_min", "2 3 max 2 3 min", "R:3 R:2 ", "max and min answer reals"},
    {"cvi", "3.7 cvi -3.7 cvi (12.7) cvi", nullptr, nullptr},
    {"cvi_big", "3e10 cvi", "R:3e10 ERR:rangecheck ", "integers are 32 bits: beyond them cvi is rangecheck"},
    {"cvi_bad", "(xyz) cvi", "S:120,121,122, ERR:syntaxerror ", "text that is no number is syntaxerror for cvi"},
    {"cvr", "3 cvr (2.5) cvr", nullptr, nullptr},
    {"cvr_bad", "(xyz) cvr", nullptr, nullptr},
    {"and_or_xor", "12 10 and 12 10 or 12 10 xor", nullptr, nullptr},
    {"bool_logic", "true false and true false or true true xor", nullptr, nullptr},
    {"not", "true not 5 not", nullptr, nullptr},
    {"bitshift", "-16 -2 bitshift 8 -2 bitshift 1 3 bitshift", nullptr, nullptr},
    {"bitshift_sign", "1 31 bitshift", "I:-2147483648 ", "integers are 32 bits: bit 31 is the sign"},
    {"rand_range", "rand 0 ge", nullptr, nullptr},
    {"srand_restarts", "7 srand rand rand 7 srand rand rand 3 -1 roll eq 3 1 roll eq", nullptr, nullptr},
    {"rand_seed_1", "1 srand rand rand", "I:269167349 I:1169529124 ",
     "the generator adds words 31 apart in a table of 31 (separation 3), not the minimal standard one"},
    {"rand_seed_12345", "12345 srand rand rand", "I:1222158049 I:92412572 ",
     "the generator adds words 31 apart in a table of 31 (separation 3), not the minimal standard one"},
    {"rrand_next", "1 srand rand pop rrand", "I:1169529124 ", "rrand gives the next value, not the generator's state"},
    {"srand_bad", "(x) srand", nullptr, nullptr},
    // pages go on
    {"pages", "1 showpage 2 copypage erasepage 3", nullptr, nullptr},
    // relational
    {"eq_int_real", "1 1.0 eq", nullptr, nullptr},
    {"eq_string_name", "(a) /a eq", nullptr, nullptr},
    {"eq_strings", "(abc) (abc) eq", nullptr, nullptr},
    {"eq_arrays", "[1] [1] eq", nullptr, nullptr},
    {"eq_same_array", "[1] dup eq", nullptr, nullptr},
    {"eq_null", "null null eq", nullptr, nullptr},
    {"eq_mixed", "1 (1) eq", nullptr, nullptr},
    {"ne", "1 2 ne", nullptr, nullptr},
    {"gt_lt", "3 2 gt 3 2 lt 2 2 ge 2 2 le", nullptr, nullptr},
    {"compare_strings", "(abc) (abd) lt (b) (abc) gt (ab) (abc) lt", nullptr, nullptr},
    {"compare_type", "1 (a) lt", nullptr, nullptr},
    {"compare_reals", "1.5 2 lt 2 1.5 gt", nullptr, nullptr},
    // control
    {"if_true", "true { 1 } if", nullptr, nullptr},
    {"if_false", "false { 1 } if", nullptr, nullptr},
    {"ifelse", "true { 1 } { 2 } ifelse false { 1 } { 2 } ifelse", nullptr, nullptr},
    {"if_number", "0 { 1 } if", "", "a condition may be a number: zero is false"},
    {"for_up", "1 1 5 { } for", nullptr, nullptr},
    {"for_down", "5 -1 1 { } for", nullptr, nullptr},
    {"for_none", "1 1 0 { } for", nullptr, nullptr},
    {"for_step2", "1 2 10 { } for", nullptr, nullptr},
    {"for_reals", "0 0.5 2 { } for", nullptr, nullptr},
    {"for_real_count", "0 0.1 1 { pop } for count", nullptr, nullptr},
    {"for_wrong_side", "0 2 -1 { } for", nullptr, nullptr},
    {"for_sum", "0 1 1 100 { add } for", nullptr, nullptr},
    {"repeat", "3 { 7 } repeat", nullptr, nullptr},
    {"repeat_zero", "0 { 7 } repeat", nullptr, nullptr},
    {"loop_exit", "0 { 1 add dup 5 eq { exit } if } loop", nullptr, nullptr},
    {"forall_array", "[1 2 3] { 10 mul } forall", nullptr, nullptr},
    {"forall_string", "(abc) { } forall", nullptr, nullptr},
    {"forall_dict", "0 << /a 1 /b 2 /c 3 >> { exch pop add } forall", nullptr, nullptr},
    {"forall_exit", "[1 2 3 4] { dup 3 eq { exit } if } forall", nullptr, nullptr},
    {"forall_empty", "[] { 1 } forall", nullptr, nullptr},
    {"nested_loops", "1 1 3 { 1 1 3 { 1 index mul exch } for pop } for", nullptr, nullptr},
    {"exec_proc", "{ 1 2 add } exec", nullptr, nullptr},
    {"exec_literal", "5 exec", nullptr, nullptr},
    {"exec_string", "(3 4 mul) cvx exec", nullptr, nullptr},
    {"exec_name", "/add load 1 2 3 -1 roll exec", nullptr, nullptr},
    {"stopped_false", "{ 1 } stopped", nullptr, nullptr},
    {"stopped_true", "{ 1 stop 2 } stopped", nullptr, nullptr},
    {"stopped_error", "{ 1 (a) add } stopped", nullptr, nullptr},
    {"stopped_errorname", "{ 1 (a) add } stopped pop pop pop $error /errorname get", nullptr, nullptr},
    {"stopped_in_loop", "{ { stop } loop } stopped", nullptr, nullptr},
    {"exit_in_stopped_in_loop", "{ { exit } stopped 8 exit } loop 7", "I:7 ",
     "exit leaves the loop through an enclosing stopped (no invalidexit)"},
    {"stop_nested", "{ { 1 stop } stopped 2 } stopped", nullptr, nullptr},
    {"recursion", "/f { dup 0 gt { 1 sub f } if } def 100 f", nullptr, nullptr},
    {"fib", "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } def 15 fib", nullptr, nullptr},
    {"countexecstack", "countexecstack 0 gt", nullptr, nullptr},
    {"xcheck", "{ } xcheck 1 xcheck /a xcheck /add load xcheck", nullptr, nullptr},
    {"cvx_cvlit", "[1] cvx xcheck { } cvlit xcheck", nullptr, nullptr},
    {"rcheck_wcheck", "(a) rcheck (a) wcheck (a) readonly wcheck (a) readonly rcheck", nullptr, nullptr},
    {"executeonly", "{ 1 } executeonly rcheck", nullptr, nullptr},
    {"noaccess_rcheck", "[1 2] noaccess rcheck", nullptr, nullptr},
    {"readonly_put", "[1 2] readonly 0 5 put", nullptr, nullptr},
    {"bind", "/x { 1 2 add } bind def /x load 2 get type", nullptr, nullptr},
    {"bind_nested", "{ { add } } bind 0 get 0 get type", nullptr, nullptr},
    {"bind_readonly_nested", "{ { add } } bind 0 get wcheck", nullptr, nullptr},
    {"bind_undefined", "{ nosuchname } bind 0 get type", nullptr, nullptr},
    {"bind_type", "5 bind", nullptr, nullptr},
    {"proc_as_data", "{ { 1 } } exec", nullptr, nullptr},
    // dictionaries
    {"dict", "5 dict length", nullptr, nullptr},
    {"dict_maxlength", "10 dict maxlength", nullptr, nullptr},
    {"dict_negative", "-1 dict", nullptr, nullptr},
    {"def_load", "/a 5 def /a load", nullptr, nullptr},
    {"def_string_key", "(k) 7 def /k load", nullptr, nullptr},
    {"def_exec", "/a 5 def a", nullptr, nullptr},
    {"redefine", "/a 1 def /a 2 def a", nullptr, nullptr},
    {"begin_end", "/a 1 def 3 dict begin /a 2 def a end a", nullptr, nullptr},
    {"begin_cache", "/a 1 def a 3 dict begin /a 2 def a end a", nullptr, nullptr},
    {"end_underflow", "end", nullptr, nullptr},
    {"undef", "/z 1 def currentdict /z undef /z where", nullptr, nullptr},
    {"undef_cache", "/z 1 def z pop currentdict /z undef { z } stopped", nullptr, nullptr},
    {"undef_missing", "3 dict /nosuch undef", "D:0 N:nosuch ERR:undefined ", "undef of a missing key is undefined"},
    {"known", "<< /a 1 >> dup /a known exch /b known", nullptr, nullptr},
    {"known_string", "<< /a 1 >> (a) known", nullptr, nullptr},
    {"where", "/add where { pop true } { false } ifelse /nosuch where", nullptr, nullptr},
    {"store", "/s 1 def 3 dict begin 2 /s exch store end s", nullptr, nullptr},
    {"store_new", "3 dict begin /t 9 store currentdict /t known end", nullptr, nullptr},
    {"load_undefined", "/nosuchname load", "/nosuchnameN:nosuchname ERR:undefined ",
     "load writes the undefined name to the standard output first"},
    {"undefined_name", "nosuchname", nullptr, nullptr},
    {"currentdict", "currentdict type", nullptr, nullptr},
    {"dict_literal", "<< /a 1 /b (x) >> dup /b get exch length", nullptr, nullptr},
    {"dict_literal_odd", "<< /a >>", "M N:a ERR:syntaxerror ", "an odd count is syntaxerror"},
    {"dict_get_missing", "<< /a 1 >> /b get", nullptr, nullptr},
    {"dict_put", "<< >> dup /k 3 put /k get", nullptr, nullptr},
    {"dict_grow", "1 dict dup begin 1 1 20 { 10 string cvs cvn 1 def } for end length", nullptr, nullptr},
    {"dict_int_keys", "<< 1 (one) 2 (two) >> 2 get", nullptr, nullptr},
    {"dict_real_int_key", "<< 1 (one) >> 1.0 get", nullptr, nullptr},
    {"dict_forall_pairs", "<< /a 1 >> { } forall", nullptr, nullptr},
    {"systemdict_known", "systemdict /add known userdict type", nullptr, nullptr},
    {"errordict_entry", "errordict /typecheck known", nullptr, nullptr},
    {"cleardictstack", "3 dict begin 3 dict begin cleardictstack countdictstack", nullptr, nullptr},
    {"put_cache", "/pc 1 def pc currentdict /pc 2 put pc", nullptr, nullptr},
    // binary tokens
    {"bin_int32", "<84 00 00 01 00> cvx exec <85 00 01 00 00> cvx exec", nullptr, nullptr},
    {"bin_int16_int8", "<86 FF FE> cvx exec <87 FE FF> cvx exec <88 FF> cvx exec", nullptr, nullptr},
    {"bin_fixed", "<89 08 00 00 01 80> cvx exec <89 A1 80 00> cvx exec <89 00 00 00 00 07> cvx exec", nullptr, nullptr},
    {"bin_reals", "<8A 3F C0 00 00> cvx exec <8B 00 00 C0 3F> cvx exec <8C 00 00 20 C0> cvx exec", nullptr, nullptr},
    {"bin_bool_string", "<8D 01> cvx exec <8D 00> cvx exec <8E 03 61 62 63> cvx exec <8F 00 02 78 79> cvx exec "
     "<90 01 00 7A> cvx exec", nullptr, nullptr},
    {"bin_system_names", "<91 01> cvx exec 3 4 <92 01> cvx exec", nullptr, nullptr},
    {"bin_number_array", "<95 20 00 03 00 01 00 02 00 03> cvx exec aload pop <95 B0 02 00 00 00 C0 3F 00 00 20 40> cvx exec aload pop",
     nullptr, nullptr},
    {"bin_in_procedure", "<7B 84 00 00 00 05 92 01 7D> cvx exec 2 exch exec", nullptr, nullptr},
    {"bin_sequence", "<80 01 00 0C 01 00 00 00 00 00 00 2A> cvx exec", "A[I:42 ] ",
     "a binary object sequence is read as a literal array of its top-level objects"},
    {"bin_sequence_nested", "<80 01 00 1E 09 00 00 02 00 00 00 08 01 00 00 00 00 00 00 07 05 00 00 02 00 00 00 18 68 69> cvx exec",
     "A[A[I:7 S:104,105, ] ] ", "a binary object sequence is read as a literal array of its top-level objects"},
    {"bin_sequence_bad_offset", "<80 01 00 0C 05 00 00 05 00 00 10 00> cvx exec", "ERR:undefined ",
     "a malformed binary token is undefined, as the scanner reports every token it cannot read"},
    {"bin_truncated", "<84 00 01> cvx exec", "ERR:undefined ",
     "a malformed binary token is undefined, as the scanner reports every token it cannot read"},
    // large dictionaries (hashed) and the loop's own fast paths
    {"bigdict_fill", "/d 40 dict def 0 1 99 { d exch dup put } for d length d 57 get d 99 known d 100 known", nullptr, nullptr},
    {"bigdict_grow", "/d 1 dict def 0 1 200 { d exch dup 2 mul put } for d length d 150 get d maxlength 200 ge", nullptr, nullptr},
    {"bigdict_real_keys", "/d 40 dict def 0 1 30 { d exch dup put } for d 7.0 get d 2.5 known", nullptr, nullptr},
    {"bigdict_undef", "/d 40 dict def 0 1 30 { d exch dup put } for d 10 undef d 10 known d 11 get d length", nullptr, nullptr},
    {"bigdict_undef_refill", "/d 20 dict def 0 1 19 { d exch dup put } for 0 1 19 { d exch undef } for d length d 5 5 put d 5 get", nullptr, nullptr},
    {"bigdict_string_keys", "/d 40 dict def 0 1 30 { 3 string cvs d exch 1 put } for d (17) known d /17 known d length", nullptr, nullptr},
    {"bigdict_mixed_keys", "/d 40 dict def d true 1 put d /true 2 put d (x) 3 put d 1 4 put d true get d /true get d /x get d 1 get", "I:4 I:2 I:3 I:4 ",
     "the boolean true and the integer 1 are equal, so they are one key"},
    {"bigdict_restore", "/d 40 dict def 0 1 30 { d exch dup put } for /s save def d 5 undef d 100 100 put 0 1 60 { d exch 0 put } for s restore d 5 get d 100 known d length d 30 get", nullptr, nullptr},
    {"bigdict_forall_order", "/d 40 dict def 0 1 20 { d exch dup put } for 0 d { add add } forall", nullptr, nullptr},
    {"bigdict_copy", "/d 40 dict def 0 1 30 { d exch dup put } for d 60 dict copy dup 12 get exch length", nullptr, nullptr},
    {"bigdict_begin_def", "50 dict begin 0 1 40 { 10 string cvs cvn dup def } for /17 load /40 load end", nullptr, nullptr},
    {"inline_compare_mixed", "1 1.5 lt 2 2.0 eq (a) (b) lt 3 3 ne", nullptr, nullptr},
    {"inline_typecheck", "{ 1 true add } stopped { pop pop } if 5 { /a 1 lt } stopped", nullptr, nullptr},
    {"inline_get_errors", "[1 2 3] 5 get", nullptr, nullptr},
    {"inline_get_negative", "[1 2 3] -1 get", nullptr, nullptr},
    {"inline_put_readonly", "[1 2 3] readonly 0 9 put", nullptr, nullptr},
    {"inline_dict_get_noaccess", "<< /a 1 >> noaccess /a { get } stopped 3 1 roll pop pop", nullptr, nullptr},
    {"inline_dict_known_noaccess", "<< /a 1 >> noaccess /a { known } stopped 3 1 roll pop pop", nullptr, nullptr},
    {"inline_dict_put_readonly", "<< /a 1 >> readonly /a 2 put", nullptr, nullptr},
    {"inline_index_range", "1 2 3 5 index", nullptr, nullptr},
    {"inline_ifelse_procs", "true { } { 2 } ifelse false { 1 } { } ifelse 7", nullptr, nullptr},
    {"inline_ifelse_literal", "true [ 1 2 ] { 2 } ifelse", "A[I:1 I:2 ] ",
     "if and ifelse take any object as the procedure: a literal one is pushed"},
    {"inline_dup_pop_empty", "{ dup } stopped { 9 } if", nullptr, nullptr},
    {"inline_recursion_names", "/f { dup 1 gt { dup 1 sub f mul } if } def 10 f", nullptr, nullptr},
    {"inline_exec_self", "{ 1 add dup 100 lt { p } if } /p exch def 0 p", nullptr, nullptr},
    {"inline_proc_put_running", "/q { 1 /q load 1 (x) put 2 } def q", nullptr, nullptr},
    // arrays
    {"array", "3 array", nullptr, nullptr},
    {"array_negative", "-1 array", nullptr, nullptr},
    {"array_big", "65536 array", "I:65536 ERR:rangecheck ", "arrays hold at most 65535 elements"},
    {"array_literal", "[1 (a) /b [2]]", nullptr, nullptr},
    {"array_get", "[5 6 7] 1 get", nullptr, nullptr},
    {"array_get_range", "[5 6 7] 3 get", nullptr, nullptr},
    {"array_get_negative", "[5 6 7] -1 get", nullptr, nullptr},
    {"array_get_real", "[5 6 7] 1.9 get", "I:6 ", "a real index is truncated"},
    {"array_put", "[5 6 7] dup 0 9 put", nullptr, nullptr},
    {"array_put_range", "[5 6 7] 5 9 put", nullptr, nullptr},
    {"getinterval", "[1 2 3 4 5] 1 3 getinterval", nullptr, nullptr},
    {"getinterval_end", "[1 2 3] 3 0 getinterval", nullptr, nullptr},
    {"getinterval_past", "[1 2 3] 3 1 getinterval", nullptr, nullptr},
    {"getinterval_type", "[1 2 3] (a) 1 getinterval", nullptr, nullptr},
    {"getinterval_shares", "[1 2 3] dup 1 2 getinterval 0 9 put", nullptr, nullptr},
    {"putinterval", "[1 2 3 4] dup 1 [8 9] putinterval", nullptr, nullptr},
    {"putinterval_range", "[1 2 3 4] 3 [8 9] putinterval", nullptr, nullptr},
    {"length_array", "[1 2 3] length", nullptr, nullptr},
    {"length_name", "/abcd length", nullptr, nullptr},
    {"length_int", "5 length", nullptr, nullptr},
    {"unmatched_bracket", "1 ]", nullptr, nullptr},
    {"nested_array", "[[1 2] [3 [4]]] 1 get 1 get 0 get", nullptr, nullptr},
    {"array_of_procs", "[{1} {2}] 1 get exec", nullptr, nullptr},
    // matrices (each snippet that reads the CTM sets it first: an error leaves it as the snippet made it)
    {"matrix_new", "matrix", nullptr, nullptr},
    {"matrix_identmatrix", "6 array identmatrix", nullptr, nullptr},
    {"matrix_identmatrix_short", "5 array identmatrix", nullptr, nullptr},
    {"matrix_identmatrix_long", "7 array identmatrix", nullptr, nullptr},
    {"matrix_identmatrix_type", "(abcdef) identmatrix", nullptr, nullptr},
    {"matrix_identmatrix_underflow", "identmatrix", nullptr, nullptr},
    {"matrix_currentmatrix_default", "initmatrix matrix currentmatrix", nullptr, nullptr},
    {"matrix_currentmatrix_readonly", "matrix readonly currentmatrix", nullptr, nullptr},
    {"matrix_defaultmatrix", "[2 0 0 2 0 0] setmatrix matrix defaultmatrix", nullptr, nullptr},
    {"matrix_setmatrix", "[2 0 0 2 5 5] setmatrix matrix currentmatrix", nullptr, nullptr},
    {"matrix_setmatrix_short", "[1 0 0 1 0] setmatrix", nullptr, nullptr},
    {"matrix_setmatrix_long", "[1 0 0 1 0 0 0] setmatrix", nullptr, nullptr},
    {"matrix_setmatrix_element", "[1 0 0 (a) 0 0] setmatrix", nullptr, nullptr},
    {"matrix_setmatrix_type", "5 setmatrix", nullptr, nullptr},
    {"matrix_initmatrix", "[3 0 0 3 0 0] setmatrix initmatrix matrix currentmatrix", nullptr, nullptr},
    {"matrix_concat", "initmatrix [2 0 0 2 10 20] concat matrix currentmatrix", nullptr, nullptr},
    {"matrix_concat_short", "initmatrix [2 0 0 2] concat", nullptr, nullptr},
    {"matrix_invertmatrix", "[2 0 0 4 10 20] 6 array invertmatrix", nullptr, nullptr},
    {"matrix_invertmatrix_skew", "[1 2 3 4 5 6] 6 array invertmatrix", nullptr, nullptr},
    {"matrix_invertmatrix_singular", "[1 2 2 4 0 0] 6 array invertmatrix", nullptr, nullptr},
    {"matrix_invertmatrix_short_target", "[1 0 0 1 0 0] 5 array invertmatrix",
     "A[I:1 I:0 I:0 I:1 I:0 I:0 ] A[null null null null null ] ERR:syntaxerror ",
     "a target of another length than six is syntaxerror"},
    {"matrix_invertmatrix_underflow", "[1 0 0 1 0 0] invertmatrix", nullptr, nullptr},
    {"matrix_concatmatrix", "[2 0 0 2 0 0] [1 0 0 1 5 5] 6 array concatmatrix", nullptr, nullptr},
    {"matrix_concatmatrix_order", "[0 1 -1 0 0 0] [1 0 0 1 5 7] 6 array concatmatrix", nullptr, nullptr},
    {"matrix_concatmatrix_short", "[1 0 0 1 0 0] [1 0 0 1 0 0] 5 array concatmatrix", nullptr, nullptr},
    {"matrix_concatmatrix_type", "[1 0 0 1 0 0] 1 6 array concatmatrix", nullptr, nullptr},
    {"matrix_rotate_ctm", "initmatrix 90 rotate matrix currentmatrix", nullptr, nullptr},
    {"matrix_rotate_array", "90 matrix rotate", nullptr, nullptr},
    {"matrix_rotate_negative", "-90 matrix rotate 180 matrix rotate", nullptr, nullptr},
    {"matrix_rotate_30", "30 matrix rotate", nullptr, nullptr},
    {"matrix_rotate_underflow", "rotate", nullptr, nullptr},
    {"matrix_rotate_name", "/x rotate", nullptr, nullptr},
    {"matrix_rotate_type", "1 /x rotate", nullptr, nullptr},
    {"matrix_rotate_array_short", "90 5 array rotate", nullptr, nullptr},
    {"matrix_scale_ctm", "initmatrix 2 3 scale matrix currentmatrix", nullptr, nullptr},
    {"matrix_scale_array", "2 3 matrix scale", nullptr, nullptr},
    {"matrix_scale_type", "1 2 (a) scale", nullptr, nullptr},
    {"matrix_scale_underflow", "(a) 2 scale", nullptr, nullptr},
    {"matrix_scale_one", "2 scale", nullptr, nullptr},
    {"matrix_translate_ctm", "initmatrix 10 20 translate 2 2 scale matrix currentmatrix", nullptr, nullptr},
    {"matrix_translate_array", "10 20 matrix translate", nullptr, nullptr},
    {"matrix_translate_array_short", "3 4 5 array translate", nullptr, nullptr},
    {"matrix_transform", "initmatrix 10 20 transform", nullptr, nullptr},
    {"matrix_transform_matrix", "initmatrix 10 20 [2 0 0 2 1 1] transform matrix currentmatrix", nullptr, nullptr},
    {"matrix_transform_procedure", "1 2 {2 0 0 2 0 0} transform", nullptr, nullptr},
    {"matrix_transform_long", "1 2 [1 0 0 1 0 0 0] transform", nullptr, nullptr},
    {"matrix_transform_type", "1 (a) transform", nullptr, nullptr},
    {"matrix_transform_underflow", "1 transform", nullptr, nullptr},
    {"matrix_transform_matrix_underflow", "1 [1 0 0 1 0 0] transform", nullptr, nullptr},
    {"matrix_dtransform", "initmatrix 10 20 dtransform", nullptr, nullptr},
    {"matrix_itransform", "initmatrix 3 0.5 scale 10 20 itransform", nullptr, nullptr},
    {"matrix_idtransform", "10 20 [2 0 0 4 5 5] idtransform", nullptr, nullptr},
    {"matrix_itransform_singular", "1 2 [0 0 0 0 0 0] itransform", nullptr, nullptr},
    {"matrix_idtransform_singular_ctm", "initmatrix 0 0 scale 1 1 idtransform", nullptr, nullptr},
    {"matrix_round_trip", "initmatrix 30 rotate 2 3 scale 7 9 translate 5 6 transform itransform", nullptr, nullptr},
    {"matrix_too_large", "initmatrix 1e30 1e30 scale 1e30 1e30 scale",
     "R:1e+30 R:1e+30 ERR:undefinedresult ",
     "a CTM that a real cannot hold is undefinedresult at once rather than an infinity met later"},
    // the graphics-state stack (a snippet that fails inside gsave leaves its state: the next start afresh)
    {"gstate_gsave_grestore", "initgraphics 3 setlinewidth gsave 5 setlinewidth currentlinewidth grestore currentlinewidth",
     nullptr, nullptr},
    {"gstate_grestore_bottom", "grestoreall grestore grestore 2 setlinewidth currentlinewidth", nullptr, nullptr},
    {"gstate_grestoreall", "grestoreall 1 setlinewidth gsave 2 setlinewidth gsave 3 setlinewidth grestoreall currentlinewidth",
     nullptr, nullptr},
    {"gstate_gsave_ctm", "grestoreall initmatrix gsave 2 2 scale grestore matrix currentmatrix", nullptr, nullptr},
    {"gstate_gsave_colour", "grestoreall 0.5 setgray gsave 1 0 0 setrgbcolor grestore currentgray currentcolorspace",
     nullptr, nullptr},
    {"gstate_save_pops", "grestoreall 1 setlinewidth save gsave 4 setlinewidth gsave restore currentlinewidth", nullptr,
     nullptr},
    {"gstate_grestore_at_save", "grestoreall 1 setlinewidth save 2 setlinewidth grestore currentlinewidth exch restore "
     "currentlinewidth", nullptr, nullptr},
    {"gstate_grestoreall_at_save", "grestoreall 1 setlinewidth save gsave 2 setlinewidth gsave grestoreall "
     "currentlinewidth exch restore", nullptr, nullptr},
    {"gstate_gsave_flood", "grestoreall { 1 1 20000 { pop gsave } for } stopped grestoreall currentlinewidth",
     "B:true R:1 ", "the stack holds 10000 graphics states: a flood is limitcheck, not memory exhausted"},
    {"gstate_clipsave", "clipsave cliprestore cliprestore", nullptr, nullptr},
    {"gstate_clipsave_deep", "grestoreall 1 1 38 { pop clipsave } for 1 1 38 { pop cliprestore } for", nullptr, nullptr},
    {"gstate_clipsave_full", "grestoreall { 1 1 39 { pop clipsave } for } stopped initgraphics", "B:true ",
     "the clip stack holds 38 clipsaves: the 39th is stackoverflow"},
    // line parameters
    {"line_defaults", "initgraphics currentlinewidth currentmiterlimit currentflat currentlinecap currentlinejoin "
     "currentdash", "R:0 R:10 R:0.25 I:0 I:0 A[] R:0 ",
     "a fresh page's line width is 0 and its flatness 0.25 (Ghostscript's 1 and 1)"},
    {"line_width", "3 setlinewidth currentlinewidth 2.5 setlinewidth currentlinewidth", nullptr, nullptr},
    {"line_width_negative", "-2 setlinewidth currentlinewidth", nullptr, nullptr},
    {"line_width_type", "(a) setlinewidth", nullptr, nullptr},
    {"line_width_underflow", "setlinewidth", nullptr, nullptr},
    {"line_cap", "2 setlinecap currentlinecap 0 setlinecap currentlinecap", nullptr, nullptr},
    {"line_cap_range", "3 setlinecap", nullptr, nullptr},
    {"line_cap_negative", "-1 setlinecap", nullptr, nullptr},
    {"line_cap_real", "2.7 setlinecap currentlinecap 0 setlinecap", "I:2 ",
     "a real is truncated, as numbers are where integers are meant"},
    {"line_join", "1 setlinejoin currentlinejoin 2 setlinejoin currentlinejoin 0 setlinejoin", nullptr, nullptr},
    {"line_join_range", "-1 setlinejoin", nullptr, nullptr},
    {"line_miterlimit", "5 setmiterlimit currentmiterlimit 10 setmiterlimit", nullptr, nullptr},
    {"line_flat", "0.5 setflat currentflat 1 setflat", nullptr, nullptr},
    {"line_flat_small", "0.001 setflat currentflat 1 setflat", "R:0.01 ",
     "flatness is at least 0.01 (Ghostscript's at least 0.2)"},
    {"line_strokeadjust", "true setstrokeadjust currentstrokeadjust false setstrokeadjust currentstrokeadjust", nullptr,
     nullptr},
    {"line_smoothness", "0.5 setsmoothness currentsmoothness", nullptr, nullptr},
    {"line_overprint", "true setoverprint currentoverprint false setoverprint currentoverprint", nullptr, nullptr},
    {"line_dash", "[1 2 3] 4 setdash currentdash [] 0 setdash", "A[R:1 R:2 R:3 ] R:4 ",
     "currentdash answers a new array of the lengths as reals (Ghostscript's the array given)"},
    {"line_dash_empty", "[] 0 setdash currentdash", nullptr, nullptr},
    {"line_dash_restored", "[] 0 setdash gsave [3 3] 0 setdash grestore currentdash", nullptr, nullptr},
    {"line_dash_zero", "[0 0] 0 setdash", nullptr, nullptr},
    {"line_dash_negative", "[1 -1] 0 setdash", nullptr, nullptr},
    {"line_dash_element_type", "[1 (a)] 0 setdash", nullptr, nullptr},
    {"line_dash_first_element_type", "[(a) 1] 0 setdash", "A[S:97, I:1 ] I:0 ERR:rangecheck ",
     "lengths before a bad element that add up to 0 are rangecheck first"},
    {"line_dash_type", "(a) 0 setdash", nullptr, nullptr},
    {"line_dash_offset_type", "[1 2] (a) setdash", nullptr, nullptr},
    {"line_dash_21", "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21] 0 setdash currentdash length",
     "A[I:1 I:2 I:3 I:4 I:5 I:6 I:7 I:8 I:9 I:10 I:11 I:12 I:13 I:14 I:15 I:16 I:17 I:18 I:19 I:20 I:21 ] I:0 "
     "ERR:limitcheck ", "a dash of more than 20 lengths is limitcheck, never cut"},
    {"line_dash_20", "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20] 0 setdash currentdash pop length "
     "[] 0 setdash", nullptr, nullptr},
    // device colours
    {"colour_gray", "0.5 setgray currentgray", nullptr, nullptr},
    {"colour_gray_unclamped", "1.5 setgray currentgray 0 setgray", "R:1.5 ",
     "setgray stores its value as given (Ghostscript clamps it to 1)"},
    {"colour_gray_type", "(a) setgray", nullptr, nullptr},
    {"colour_rgb_clamped", "1.5 0 -1 setrgbcolor currentrgbcolor", nullptr, nullptr},
    {"colour_rgb_gray", "0.2 0.4 0.6 setrgbcolor currentgray", nullptr, nullptr},
    {"colour_rgb_hsb", "0.2 0.4 0.6 setrgbcolor currenthsbcolor", nullptr, nullptr},
    {"colour_rgb_cmyk", "0.2 0.4 0.6 setrgbcolor currentcmykcolor", nullptr, nullptr},
    {"colour_rgb_space", "0.2 0.4 0.6 setrgbcolor currentcolorspace currentcolor", nullptr, nullptr},
    {"colour_rgb_underflow", "1 2 setrgbcolor", nullptr, nullptr},
    {"colour_hsb", "0.5 0.2 0.9 sethsbcolor currentrgbcolor", nullptr, nullptr},
    {"colour_hsb_grey", "0.5 0 0.25 sethsbcolor currenthsbcolor", nullptr, nullptr},
    {"colour_cmyk", "0.1 0.2 0.3 0.4 setcmykcolor currentcmykcolor", nullptr, nullptr},
    {"colour_cmyk_rgb", "0.1 0.2 0.3 0.4 setcmykcolor currentrgbcolor", nullptr, nullptr},
    {"colour_cmyk_gray", "0.1 0.2 0.3 0.4 setcmykcolor currentgray", nullptr, nullptr},
    {"colour_cmyk_hsb", "0.1 0.2 0.3 0.4 setcmykcolor currenthsbcolor", nullptr, nullptr},
    {"colour_gray_cmyk", "0.5 setgray currentcmykcolor currentcolorspace", nullptr, nullptr},
    {"colour_gray_after_rgb", "1 0 0 setrgbcolor 0.5 setgray currentrgbcolor", nullptr, nullptr},
    {"colour_setcolorspace_cmyk", "/DeviceCMYK setcolorspace currentcolor", nullptr, nullptr},
    {"colour_setcolorspace_array", "[/DeviceRGB] setcolorspace currentcolorspace", nullptr, nullptr},
    {"colour_setcolor_rgb", "/DeviceRGB setcolorspace 0.5 0.25 0.125 setcolor currentrgbcolor", nullptr, nullptr},
    {"colour_setcolor_gray", "0 setgray 1 1 1 setcolor currentcolor", nullptr, nullptr},
    {"colour_setcolor_underflow", "/DeviceRGB setcolorspace 1 1 setcolor", nullptr, nullptr},
    {"colour_setcolor_type", "0 setgray (a) setcolor", nullptr, nullptr},
    {"colour_transfer", "{pop 1} settransfer currenttransfer {} settransfer", nullptr, nullptr},
    {"colour_transfer_same", "currenttransfer currenttransfer eq", nullptr, nullptr},
    {"colour_transfer_type", "1 settransfer", nullptr, nullptr},
    {"colour_blackgeneration", "{} setblackgeneration currentblackgeneration", nullptr, nullptr},
    {"colour_blackgeneration_type", "1 setblackgeneration", nullptr, nullptr},
    {"colour_undercolorremoval", "{pop 0.5} setundercolorremoval currentundercolorremoval", nullptr, nullptr},
    {"colour_screen", "60 45 {pop} setscreen currentscreen", nullptr, nullptr},
    {"colour_screen_type", "(a) 45 {} setscreen", nullptr, nullptr},
    {"colour_screen_underflow", "45 {} setscreen", nullptr, nullptr},
    // paths (each snippet sets the CTM and the path it reads; {/m} {/l} {/c} {/h} pathforall leaves each
    // element's coordinates and a name for its kind)
    {"path_build", "initmatrix newpath 10 20 moveto 30 40 lineto 1 2 3 4 5 6 curveto closepath {/m} {/l} {/c} {/h} "
     "pathforall", nullptr, nullptr},
    {"path_relative", "initmatrix newpath 10 20 moveto 5 5 rlineto 1 1 2 2 3 3 rcurveto 7 7 rmoveto 1 0 rlineto "
     "{/m} {/l} {/c} {/h} pathforall", nullptr, nullptr},
    {"path_scaled_currentpoint", "initmatrix newpath 2 3 scale 1 2 moveto 3 4 lineto currentpoint", nullptr, nullptr},
    {"path_currentpoint_after_scale", "initmatrix newpath 1 2 moveto 3 4 lineto 10 20 scale currentpoint", nullptr, nullptr},
    {"path_currentpoint_none", "newpath currentpoint", nullptr, nullptr},
    {"path_rlineto_no_point", "newpath 1 2 rlineto", nullptr, nullptr},
    {"path_rmoveto_no_point", "newpath 1 2 rmoveto", nullptr, nullptr},
    {"path_lineto_underflow", "newpath 1 lineto", nullptr, nullptr},
    {"path_moveto_bool", "newpath true 2 moveto", nullptr, nullptr},
    {"path_curveto_no_point", "newpath 1 2 3 4 5 6 curveto", nullptr, nullptr},
    {"path_curveto_underflow", "newpath 0 0 moveto 0 0 curveto", nullptr, nullptr},
    {"path_moveto_moveto", "initmatrix newpath 1 1 moveto 2 2 moveto {/m} {/l} {/c} {/h} pathforall", nullptr, nullptr},
    {"path_closepath_lineto", "initmatrix newpath 0 0 moveto 4 0 lineto closepath 2 2 lineto {/m} {/l} {/c} {/h} "
     "pathforall", nullptr, nullptr},
    {"path_closepath_twice", "initmatrix newpath 0 0 moveto 4 0 lineto 0 4 lineto closepath closepath "
     "{/m} {/l} {/c} {/h} pathforall currentpoint", nullptr, nullptr},
    {"path_closepath_moveto", "initmatrix newpath 0 0 moveto 4 0 lineto closepath 7 7 moveto {/m} {/l} {/c} {/h} "
     "pathforall", nullptr, nullptr},
    {"path_closepath_lone", "initmatrix newpath 3 3 moveto closepath {/m} {/l} {/c} {/h} pathforall", nullptr, nullptr},
    {"path_pathbbox", "initmatrix newpath 100 100 moveto 50 0 rlineto 0 50 rlineto closepath 2 2 scale pathbbox",
     nullptr, nullptr},
    {"path_pathbbox_empty", "newpath pathbbox", nullptr, nullptr},
    {"path_pathbbox_point", "initmatrix newpath 3 4 moveto pathbbox", nullptr, nullptr},
    {"path_pathbbox_curve", "initmatrix newpath 0 0 moveto 0 100 100 100 100 0 curveto pathbbox", nullptr, nullptr},
    {"path_pathbbox_scaled", "initmatrix newpath 10 10 moveto 20 10 lineto 20 20 lineto 2 4 scale 1 1 translate "
     "pathbbox", nullptr, nullptr},
    {"path_arc_line", "initmatrix newpath 0 0 moveto 20 20 10 0 90 arc currentpoint", nullptr, nullptr},
    {"path_arcn", "initmatrix newpath 5 5 2 90 0 arcn currentpoint", nullptr, nullptr},
    {"path_arc_negative_radius", "initmatrix newpath 10 10 -5 0 90 arc currentpoint", nullptr, nullptr},
    {"path_arcto", "initmatrix newpath 0 0 moveto 10 0 10 10 5 arcto currentpoint", nullptr, nullptr},
    {"path_arct", "initmatrix newpath 0 0 moveto 10 0 10 10 5 arct currentpoint", nullptr, nullptr},
    {"path_arcto_collinear", "initmatrix newpath 0 0 moveto 10 0 20 0 5 arcto currentpoint", nullptr, nullptr},
    {"path_arcto_no_point", "newpath 10 0 10 10 5 arcto", nullptr, nullptr},
    {"path_reversepath", "initmatrix newpath 0 0 moveto 10 0 lineto 10 10 lineto reversepath {/m} {/l} {/c} {/h} "
     "pathforall", nullptr, nullptr},
    {"path_flattenpath_lines", "initmatrix newpath 0 0 moveto 10 0 lineto flattenpath {/m} {/l} {/c} {/h} pathforall",
     nullptr, nullptr},
    {"path_strokepath_bbox", "initmatrix newpath 10 10 moveto 30 10 lineto 4 setlinewidth strokepath pathbbox "
     "1 setlinewidth", nullptr, nullptr},
    {"path_fill_clears", "initmatrix newpath 0 0 moveto 10 10 lineto 0 10 lineto fill { currentpoint } stopped",
     nullptr, nullptr},
    {"path_clip_keeps", "gsave initmatrix newpath 0 0 moveto 10 0 lineto 10 10 lineto closepath clip currentpoint "
     "grestore", nullptr, nullptr},
    {"path_pathforall_exit", "initmatrix newpath 0 0 moveto 1 1 lineto 2 2 lineto {exit} {} {} {} pathforall 7",
     nullptr, nullptr},
    {"path_pathforall_changes_path", "initmatrix newpath 0 0 moveto 1 1 lineto 2 2 lineto {pop pop} "
     "{pop pop 9 9 lineto} {} {} pathforall currentpoint", nullptr, nullptr},
    {"path_pathforall_stop", "initmatrix newpath 0 0 moveto 1 1 lineto { {stop} {} {} {} pathforall } stopped",
     nullptr, nullptr},
    {"path_pathforall_underflow", "{} {} {} pathforall", nullptr, nullptr},
    {"path_pathforall_empty", "newpath {/m} {/l} {/c} {/h} pathforall 1", nullptr, nullptr},
    {"path_pathforall_literal_procs", "initmatrix newpath 0 0 moveto 1 1 lineto 1 2 3 4 pathforall",
     "R:0 R:0 I:1 R:1 R:1 I:2 ", "pathforall takes four objects of any type: a literal one is pushed"},
    // user paths
    {"upath_ucache", "initmatrix newpath 1 1 moveto 3 4 lineto true upath", nullptr, nullptr},
    {"upath_closed", "initmatrix newpath 0 0 moveto 1 0 lineto 0 1 lineto closepath 7 7 moveto false upath", nullptr,
     nullptr},
    {"upath_empty", "newpath false upath", nullptr, nullptr},
    {"upath_scaled_curve", "initmatrix newpath 2 2 scale 5 5 moveto 6 6 lineto 7 8 9 10 11 12 curveto false upath",
     nullptr, nullptr},
    {"upath_limit", "initmatrix newpath 0 0 moveto 700 { 1 1 rlineto } repeat false upath", "B:false ERR:limitcheck ",
     "a user path holds at most 2000 objects"},
    {"uappend_roundtrip", "initmatrix newpath { 0 0 10 10 setbbox 1 1 moveto 5 1 lineto 5 5 lineto closepath } "
     "uappend false upath", nullptr, nullptr},
    {"uappend_upath_again", "initmatrix newpath 1 1 moveto 3 4 lineto 5 0 lineto closepath 2 2 lineto false upath "
     "newpath uappend false upath", nullptr, nullptr},
    {"uappend_ucache_arc", "initmatrix newpath { ucache 0 0 10 10 setbbox 2 2 moveto 1 1 rlineto 5 5 2 0 90 arc } "
     "uappend currentpoint", nullptr, nullptr},
    {"uappend_literal", "initmatrix newpath { 0 0 10 10 setbbox 2 2 moveto 3 3 lineto } cvlit uappend "
     "{/m} {/l} {/c} {/h} pathforall", nullptr, nullptr},
    {"uappend_current_point_kept", "initmatrix newpath 0 0 moveto { 0 0 10 10 setbbox 2 2 moveto 3 3 lineto } "
     "uappend {/m} {/l} {/c} {/h} pathforall", nullptr, nullptr},
    {"uappend_encoded", "initmatrix newpath [0 0 9 9 1 1 5 1 6 6] <00 01 22 03> 2 array astore cvx uappend false upath",
     nullptr, nullptr},
    {"uappend_encoded_repeat_zero", "initmatrix newpath [0 0 9 9 1 1 5 1 6 6] <00 01 20 03 03> 2 array astore cvx "
     "uappend false upath", "P[R:1 R:1 R:5 R:1 X:setbbox R:1 R:1 X:moveto R:5 R:1 X:lineto ] ",
     "the repeat byte 32 runs its code no times and numbers left over are no error"},
    {"uappend_encoded_closepath", "initmatrix newpath [0 0 9 9 1 1 5 1] <00 01 03 0a> 2 array astore cvx uappend "
     "{/m} {/l} {/c} {/h} pathforall", nullptr, nullptr},
    {"uappend_encoded_string", "initmatrix newpath <9520000800000000000900090001000100050001> <00 01 03> "
     "2 array astore cvx uappend false upath", nullptr, nullptr},
    {"uappend_encoded_operands_kept", "initmatrix newpath /A [0 0 9 9 1 1 5 1] def A <00 01 03> 2 array astore cvx "
     "uappend A", nullptr, nullptr},
    {"uappend_bad_token", "newpath { 0 0 10 10 setbbox 2 2 moveto (a) 3 3 lineto } uappend", nullptr, nullptr},
    {"uappend_not_array", "newpath 5 uappend", nullptr, nullptr},
    {"uappend_underflow", "uappend", nullptr, nullptr},
    {"ufill_keeps_path", "initmatrix newpath 3 3 moveto { 0 0 10 10 setbbox 0 0 moveto 10 0 lineto 10 10 lineto "
     "closepath } ufill currentpoint", nullptr, nullptr},
    {"ueofill_keeps_path", "initmatrix newpath 3 3 moveto { 0 0 10 10 setbbox 0 0 moveto 10 0 lineto 10 10 lineto "
     "closepath } ueofill currentpoint", nullptr, nullptr},
    {"ustroke_matrix", "initmatrix newpath { 0 0 10 10 setbbox 0 0 moveto 10 0 lineto } [2 0 0 2 0 0] ustroke 1",
     nullptr, nullptr},
    {"ustrokepath_outline", "initmatrix newpath 4 setlinewidth { 0 0 100 100 setbbox 10 10 moveto 90 10 lineto } "
     "ustrokepath pathbbox 1 setlinewidth", nullptr, nullptr},
    {"ucachestatus", "ucache ucachestatus", nullptr, nullptr},
    // rectangles
    {"rectfill_keeps_path", "initmatrix newpath 5 5 moveto 0 0 10 10 rectfill currentpoint", nullptr, nullptr},
    {"rectfill_array_8", "[0 0 10 10 20 20 5 5] rectfill 1", nullptr, nullptr},
    {"rectfill_number_string", "<95200008 0000 0000 000a 000a 0014 0014 0005 0005> rectfill 1", nullptr, nullptr},
    {"rectfill_number_string_reals", "<95 30 0004 3f800000 3f800000 40000000 40000000> rectfill 1", nullptr, nullptr},
    {"rectfill_string_short", "<95200008 00000000> rectfill", nullptr, nullptr},
    {"rectfill_string_long", "<9520000400010002000300040005> rectfill", nullptr, nullptr},
    {"rectfill_string_count_3", "<952000030001000200030004> rectfill", nullptr, nullptr},
    {"rectfill_string_empty", "<95200000> rectfill 1", nullptr, nullptr},
    {"rectfill_string_not_numbers", "(abc) rectfill", nullptr, nullptr},
    {"rectfill_array_7", "[0 0 10 10 1 1 2] rectfill", "A[I:0 I:0 I:10 I:10 I:1 I:1 I:2 ] ERR:rangecheck ",
     "a number array whose length is not a multiple of 4 is rangecheck"},
    {"rectfill_array_bool", "[0 0 10 true] rectfill", nullptr, nullptr},
    {"rectfill_string_operand", "0 0 10 (a) rectfill", nullptr, nullptr},
    {"rectfill_underflow", "0 0 10 rectfill", nullptr, nullptr},
    {"rectstroke_matrix", "0 0 10 10 [1 0 0 1 0 0] rectstroke 1", nullptr, nullptr},
    {"rectstroke_array_matrix", "[0 0 10 10 5 5 1 1] [2 0 0 2 0 0] rectstroke 1", nullptr, nullptr},
    {"rectstroke_short_matrix", "0 0 10 10 [1 0 0 1 0] rectstroke",
     "I:0 I:0 I:10 I:10 A[I:1 I:0 I:0 I:1 I:0 ] ERR:rangecheck ",
     "an array on top that is no matrix is read as rectangles: 5 numbers are rangecheck"},
    {"rectclip_empties_path", "gsave initmatrix newpath 5 5 moveto 0 0 100 100 rectclip { currentpoint } stopped "
     "grestore", nullptr, nullptr},
    // insideness (points and apertures a pixel or more from the outlines)
    {"infill_points", "initmatrix newpath 0 0 moveto 100 0 lineto 100 100 lineto closepath 70 20 infill 20 70 infill "
     "150 50 infill", nullptr, nullptr},
    {"ineofill_nested", "initmatrix newpath 0 0 moveto 100 0 lineto 100 100 lineto 0 100 lineto closepath "
     "20 20 moveto 80 20 lineto 80 80 lineto 20 80 lineto closepath 50 50 infill 50 50 ineofill 10 50 ineofill",
     nullptr, nullptr},
    {"infill_empty", "newpath 5 5 infill", nullptr, nullptr},
    {"infill_underflow", "newpath 5 infill", nullptr, nullptr},
    {"infill_typecheck", "newpath (a) infill", nullptr, nullptr},
    {"instroke_points", "initmatrix newpath 10 10 moveto 90 10 lineto 6 setlinewidth 50 11 instroke 50 20 instroke "
     "95 10 instroke 1 setlinewidth", nullptr, nullptr},
    {"infill_aperture", "initmatrix newpath 0 0 moveto 100 0 lineto 100 100 lineto closepath "
     "{ 60 10 80 20 setbbox 60 10 moveto 80 10 lineto 80 20 lineto closepath } infill "
     "{ 10 60 30 80 setbbox 10 60 moveto 30 60 lineto 30 80 lineto closepath } infill", nullptr, nullptr},
    {"instroke_aperture", "initmatrix newpath 10 10 moveto 90 10 lineto 6 setlinewidth "
     "{ 40 5 60 15 setbbox 40 5 moveto 60 5 lineto 60 15 lineto closepath } instroke "
     "{ 40 30 60 40 setbbox 40 30 moveto 60 30 lineto 60 40 lineto closepath } instroke 1 setlinewidth", nullptr,
     nullptr},
    {"inufill_points", "initmatrix 70 20 { 0 0 100 100 setbbox 0 0 moveto 100 0 lineto 100 100 lineto closepath } "
     "inufill 20 70 { 0 0 100 100 setbbox 0 0 moveto 100 0 lineto 100 100 lineto closepath } inufill", nullptr,
     nullptr},
    {"inueofill_nested", "initmatrix 50 50 { 0 0 100 100 setbbox 0 0 moveto 100 0 lineto 100 100 lineto 0 100 lineto "
     "closepath 20 20 moveto 80 20 lineto 80 80 lineto 20 80 lineto closepath } dup 4 1 roll inueofill 3 1 roll "
     "inufill", nullptr, nullptr},
    {"inufill_aperture", "initmatrix { 60 10 80 20 setbbox 60 10 moveto 80 10 lineto 80 20 lineto closepath } "
     "{ 0 0 100 100 setbbox 0 0 moveto 100 0 lineto 100 100 lineto closepath } inufill", nullptr, nullptr},
    {"inustroke_points", "initmatrix 50 11 { 0 0 100 100 setbbox 10 10 moveto 90 10 lineto } inustroke "
     "50 16 { 0 0 100 100 setbbox 10 10 moveto 90 10 lineto } [10 0 0 10 0 0] inustroke", nullptr, nullptr},
    {"inufill_not_path", "initmatrix 1 2 3 inufill", nullptr, nullptr},
    // strings
    {"string", "3 string", nullptr, nullptr},
    {"string_negative", "-1 string", nullptr, nullptr},
    {"string_get", "(abc) 1 get", nullptr, nullptr},
    {"string_put", "(abc) dup 0 65 put", nullptr, nullptr},
    {"string_put_range", "(abc) dup 0 256 put", nullptr, nullptr},
    {"string_getinterval", "(hello) 1 3 getinterval", nullptr, nullptr},
    {"string_putinterval", "(hello) dup 0 (J) putinterval", nullptr, nullptr},
    {"string_length", "(hello) length", nullptr, nullptr},
    {"cvs_int", "123 10 string cvs", nullptr, nullptr},
    {"cvs_short", "123 2 string cvs", nullptr, nullptr},
    {"cvs_name", "/abc 10 string cvs", nullptr, nullptr},
    {"cvs_bool", "true 10 string cvs", nullptr, nullptr},
    {"cvs_string", "(xy) 10 string cvs", nullptr, nullptr},
    {"cvs_real", "2.5 10 string cvs", nullptr, nullptr},
    {"cvrs_hex", "255 16 2 string cvrs", nullptr, nullptr},
    {"cvrs_binary", "5 2 10 string cvrs", nullptr, nullptr},
    {"cvrs_negative", "-1 16 10 string cvrs", "S:70,70,70,70,70,70,70,70, ",
     "integers are 32 bits: -1 in radix 16 is FFFFFFFF"},
    {"cvn", "(abc) cvn", nullptr, nullptr},
    {"cvn_exec", "(abc) cvx cvn xcheck", nullptr, nullptr},
    {"search_found", "(abcbc) (bc) search", nullptr, nullptr},
    {"search_missing", "(abc) (x) search", nullptr, nullptr},
    {"anchorsearch", "(abcd) (ab) anchorsearch", nullptr, nullptr},
    {"anchorsearch_missing", "(abcd) (bc) anchorsearch", nullptr, nullptr},
    {"string_forall_sum", "0 (abc) { add } forall", nullptr, nullptr},
    {"string_compare_eq", "(abc) 3 string dup 0 (abc) putinterval eq", nullptr, nullptr},
    {"type_names", "1 type 1.0 type (a) type /a type [] type {} type << >> type null type true type mark type",
     nullptr, nullptr},
    // errors
    {"typecheck_operands_kept", "(a) 1 2 getinterval", nullptr, nullptr},
    {"errorname_undefined", "{ nosuch } stopped pop $error /errorname get", nullptr, nullptr},
    {"error_command", "{ 1 0 idiv } stopped pop pop pop $error /command get", nullptr, nullptr},
    {"newerror", "{ 1 0 idiv } stopped pop pop pop $error /newerror get", nullptr, nullptr},
    {"errordict_replace",
     "errordict /typecheck get errordict /typecheck { pop 99 } put 1 (a) add 4 -1 roll errordict /typecheck 3 -1 roll put",
     nullptr, nullptr},
    {"error_in_loop", "0 1 10 { dup 5 eq { (x) add } if pop } for", nullptr, nullptr},
    {"stackunderflow_exch", "exch", nullptr, nullptr},
    {"rangecheck_string", "(abc) 5 get", nullptr, nullptr},
    // save and restore
    {"save_restore_array", "/a [1 2 3] def save a 0 99 put restore a 0 get", nullptr, nullptr},
    {"save_restore_dict", "/d 3 dict def d /k 1 put save d /k 2 put restore d /k get", nullptr, nullptr},
    {"save_restore_def", "/v 1 def save /v 2 def restore v", nullptr, nullptr},
    {"save_restore_new_key", "save /nk 5 def restore /nk where", nullptr, nullptr},
    {"restore_invalid", "save 1 array exch restore", nullptr, nullptr},
    {"save_type", "save type", nullptr, nullptr},
    {"restore_nested", "/a [0] def save a 0 1 put save a 0 2 put restore a 0 get exch restore a 0 get", nullptr,
     nullptr},
    {"restore_string_kept", "/s (abc) def save s 0 65 put restore s", nullptr, nullptr},
    {"restore_stale_save", "save dup restore save exch { restore } stopped 3 1 roll pop restore", nullptr, nullptr},
    {"restore_with_newer_save_on_stack", "save save exch { restore } stopped 3 1 roll exch restore restore", nullptr,
     nullptr},
    {"save_equals_itself", "save dup dup eq exch restore", nullptr, nullptr},
    {"restore_allocation_mode", "save true setglobal restore currentglobal", nullptr, nullptr},
    {"restore_allocation_mode_global", "true setglobal save false setglobal restore currentglobal false setglobal",
     nullptr, nullptr},
    {"restore_allocation_mode_kept", "true setglobal save true setglobal restore currentglobal false setglobal",
     nullptr, nullptr},
    {"string_exec_restores_older_save", "(restore 7) save exch cvx exec", nullptr, nullptr},
    {"string_exec_newer_than_save", "/s save def { (s restore 8) cvx exec } stopped s restore", nullptr, nullptr},
    {"global_put_after_save", "true setglobal /g 1 array def false setglobal save "
     "{ g 0 [ 1 ] put } stopped { pop pop pop $error /errorname get } if exch restore g 0 get", nullptr, nullptr},
    {"global_def_after_save", "true setglobal /gd 1 dict def false setglobal save "
     "{ gd begin /k [ 1 ] def } stopped end { pop pop $error /errorname get } if exch restore gd /k known", nullptr,
     nullptr},
    // more combinations
    {"loop_counter", "0 { 1 add dup 100 ge { exit } if } loop", nullptr, nullptr},
    {"repeat_nested", "0 3 { 4 { 1 add } repeat } repeat", nullptr, nullptr},
    {"for_exit", "1 1 100 { dup 4 gt { exit } if } for", nullptr, nullptr},
    {"for_neg_real", "1 -0.5 0 { } for", nullptr, nullptr},
    {"forall_nested_exit", "[[1 2] [3 4]] { { dup 3 eq { exit } if } forall } forall", nullptr, nullptr},
    {"stopped_in_for", "1 1 3 { { dup 2 eq { stop } if } stopped pop } for", nullptr, nullptr},
    {"exec_nested", "{ { { 5 } exec } exec } exec", nullptr, nullptr},
    {"ifelse_nested", "1 2 lt { 3 4 gt { (a) } { (b) } ifelse } { (c) } ifelse", nullptr, nullptr},
    {"def_in_loop", "0 1 4 { /v exch def } for v", nullptr, nullptr},
    {"string_build", "10 string dup 0 (abc) putinterval dup 3 (def) putinterval 0 6 getinterval", nullptr, nullptr},
    {"string_reverse", "(hello) dup length string 0 1 4 { 2 copy 4 index 4 3 index sub get put } for exch pop",
     nullptr, nullptr},
    {"array_sum", "0 [1 2 3 4 5] { add } forall", nullptr, nullptr},
    {"array_build", "[ 1 1 5 { dup mul } for ]", nullptr, nullptr},
    {"array_copy_sub", "[1 2 3 4] 1 2 getinterval [9 9 9] copy", nullptr, nullptr},
    {"aload_astore", "[1 2 3] aload pop 3 array astore", nullptr, nullptr},
    {"dict_count", "<< /a 1 /b 2 /c 3 >> length", nullptr, nullptr},
    {"dict_overwrite", "<< /a 1 /a 2 >> /a get", nullptr, nullptr},
    {"dict_begin_def_load", "5 dict begin /q 7 def /q load end", nullptr, nullptr},
    {"dict_where_nested", "5 dict begin /w 1 def /w where { /w known } if end", nullptr, nullptr},
    {"dict_nested_get", "<< /in << /x 42 >> >> /in get /x get", nullptr, nullptr},
    {"dict_known_after_undef", "<< /a 1 >> dup /a undef /a known", nullptr, nullptr},
    {"dict_length_after_undef", "<< /a 1 /b 2 >> dup /a undef length", nullptr, nullptr},
    {"maxlength_grows", "1 dict dup /a 1 put dup /b 2 put dup /c 3 put length", nullptr, nullptr},
    {"cvs_neg", "-42 10 string cvs", nullptr, nullptr},
    {"cvs_operator", "/add load 20 string cvs length 0 gt", nullptr, nullptr},
    {"cvn_cvs_roundtrip", "/hello 20 string cvs cvn", nullptr, nullptr},
    {"eq_names", "/a /a eq /a /b eq", nullptr, nullptr},
    {"eq_dicts", "<< >> << >> eq", nullptr, nullptr},
    {"eq_bool_int", "true 1 eq", nullptr, nullptr},
    {"ne_strings", "(a) (b) ne", nullptr, nullptr},
    {"ge_strings", "(b) (a) ge", nullptr, nullptr},
    {"mod_signs", "7 -2 mod -7 -2 mod", nullptr, nullptr},
    {"idiv_signs", "7 -2 idiv -7 -2 idiv", nullptr, nullptr},
    {"div_reals", "1 3 div 3 mul", nullptr, nullptr},
    {"round_half", "0.5 round 1.5 round -0.5 round", nullptr, nullptr},
    {"sqrt_int", "9 sqrt", nullptr, nullptr},
    {"cvi_neg_string", "(-42) cvi", nullptr, nullptr},
    {"cvr_int_string", "(7) cvr", nullptr, nullptr},
    {"cvi_radix_string", "(16#FF) cvi", nullptr, nullptr},
    {"xor_bool", "true true xor false true xor", nullptr, nullptr},
    {"not_zero", "0 not", nullptr, nullptr},
    {"counttomark_nested", "mark 1 mark 2 3 counttomark", nullptr, nullptr},
    {"copy_zero_empty", "0 copy", nullptr, nullptr},
    {"roll_neg_big", "1 2 3 3 -7 roll", nullptr, nullptr},
    {"index_deep", "1 2 3 4 5 4 index", nullptr, nullptr},
    {"exch_types", "(a) /b exch", nullptr, nullptr},
    {"save_restore_loop", "/a [0] def 1 1 3 { save exch a 0 3 -1 roll put restore } for a 0 get", nullptr, nullptr},
    {"save_restore_string_new", "save (abc) pop restore 1", nullptr, nullptr},
    {"restore_twice", "save dup restore restore", nullptr, nullptr},
    {"bind_then_redefine", "/bp { add } bind def /add { sub } def 5 3 bp /add systemdict /add get def", nullptr,
     nullptr},
    // procedures and names
    {"immediate_name", "/q 42 def { //q } 0 get", nullptr, nullptr},
    {"name_exec_proc", "/p { 1 2 } def p", nullptr, nullptr},
    {"literal_name_in_proc", "{ /x } exec", nullptr, nullptr},
    {"tail_call", "/t { dup 0 gt { 1 sub t } if } def 5000 t", nullptr, nullptr},
    {"userobject", "5 (u) defineuserobject 5 execuserobject userdict /UserObjects get length", "S:117, I:101 ",
     "UserObjects grows to max(index, 100) + 1 elements"},
    // inside procedures, where the loop runs operators, calls and loop rounds its own short ways
    {"proc_ifelse_number", "{ 1 { 2 } { 3 } ifelse } exec", "I:2 ", "a number is a condition: non-zero is true"},
    {"proc_ifelse_not_number", "{ (a) { 2 } { 3 } ifelse } exec", nullptr, nullptr},
    {"proc_if_underflow", "{ { 2 } if } exec", nullptr, nullptr},
    {"proc_if_false_empty", "{ 1 false { 2 } if true { } if 3 } exec", nullptr, nullptr},
    {"proc_ifelse_literal", "{ true [ 1 2 ] { 2 } ifelse } exec", "A[I:1 I:2 ] ",
     "if and ifelse take any object as the procedure: a literal one is pushed"},
    {"proc_call_empty", "/e { } def { 1 e e 2 } exec", nullptr, nullptr},
    {"proc_call_deep", "/d { dup 0 gt { 1 sub d 1 add } if } def { 500 d } exec", nullptr, nullptr},
    {"proc_roll_too_many", "{ 1 2 5 1 roll } exec", nullptr, nullptr},
    {"proc_roll_shift", "{ 1 2 3 4 4 -6 roll 0 0 roll } exec", nullptr, nullptr},
    {"proc_def_string_key", "{ (k) 5 def k } exec", nullptr, nullptr},
    {"proc_def_int_key", "{ 5 (v) def 5 load } exec", nullptr, nullptr},
    {"proc_def_readonly_dict", "{ 1 dict readonly begin /a 1 def } exec", nullptr, nullptr},
    {"proc_def_grows", "{ 1 dict begin /a 1 def /b 2 def /c 3 def currentdict length end } exec", nullptr, nullptr},
    {"proc_put_dict_grows", "{ 2 dict dup /a 1 put dup /b 2 put dup /c 3 put length } exec", nullptr, nullptr},
    {"proc_arith_overflow", "{ 2147483647 1 add -2147483648 1 sub 65536 65536 mul } exec",
     "R:2147483648 R:-2147483649 R:4294967296 ", "integers are 32 bits: an overflow gives a real"},
    {"proc_compare_other", "{ true false eq 1 (a) eq 1 1.0 eq } exec", nullptr, nullptr},
    {"proc_index_range", "{ 1 2 3 index } exec", nullptr, nullptr},
    {"proc_get_range", "{ [1 2] 2 get } exec", nullptr, nullptr},
    {"proc_for_int", "{ 0 1 1 10 { add } for } exec", nullptr, nullptr},
    {"proc_for_exit", "{ 0 1 1 100 { dup 5 gt { exit } if add } for } exec", nullptr, nullptr},
    {"proc_repeat_exit", "{ 0 10 { 1 add dup 3 eq { exit } if } repeat } exec", nullptr, nullptr},
    {"proc_forall_exit", "{ 0 [1 2 3 4] { dup 3 eq { exit } if add } forall } exec", nullptr, nullptr},
    {"proc_stopped_inside", "{ { 1 2 ifelse } stopped } exec", nullptr, nullptr},
    {"proc_def_known_get", "{ /z 5 def currentdict /z known currentdict /z get z } exec", nullptr, nullptr},
    {"proc_redefine_cached", "/v 1 def /w { v } def { w /v 2 def w } exec", nullptr, nullptr},
    {"proc_begin_shadows", "/v 1 def /w { v } def { w 1 dict begin /v 2 def w end w } exec", nullptr, nullptr},
    {"proc_put_shadows", "/v 1 def /w { v } def { w userdict /v 3 put w } exec", nullptr, nullptr},
    {"proc_restore_def", "/v 1 def { save /v 2 def v exch restore v } exec", nullptr, nullptr},
    {"proc_restore_put", "/a [0] def { save a 0 5 put a 0 get exch restore a 0 get } exec", nullptr, nullptr},
    // the object format (last: it stays set for the snippets after it)
    {"objectformat_initial", "currentobjectformat", "I:0 ", "the object format starts at 0 (Ghostscript's at 2)"},
    {"objectformat_set", "3 setobjectformat currentobjectformat 1 setobjectformat currentobjectformat", nullptr, nullptr},
    {"objectformat_range", "5 setobjectformat", nullptr, nullptr},
    {"objectformat_negative", "-1 setobjectformat", nullptr, nullptr},
    {"objectformat_type", "(a) setobjectformat", nullptr, nullptr},
    {"objectformat_real", "2.9 setobjectformat currentobjectformat", "I:2 ",
     "a real is truncated, as numbers are where integers are meant"},
    {"objectformat_0_no_binary_tokens", "0 setobjectformat <41 96 42> cvx exec", nullptr, nullptr},
    {"objectformat_1_binary_tokens", "1 setobjectformat <84 00 00 01 00> cvx exec", nullptr, nullptr},
    {"printobject_format_0", "0 setobjectformat (a) 0 printobject", nullptr, nullptr},
    {"objectformat_restored", "1 setobjectformat save 0 setobjectformat restore currentobjectformat "
     "<84 00 00 01 00> cvx exec", nullptr, nullptr},
    {"objectformat_restored_0", "0 setobjectformat save 2 setobjectformat restore currentobjectformat "
     "<41 96 42> cvx exec", nullptr, nullptr},
};

// Makes a snippet fit between the parentheses of a PostScript string literal, so that the scanner
// gives back exactly the original text. buildProgram() needs this because each snippet is run as a
// string and not pasted into the program: a snippet with an unmatched bracket or a syntax error
// then fails by itself, inside its own stopped, and the program around it is still read correctly.
// The snippet (ab) (xyz) copy becomes \(ab\) \(xyz\) copy. The argument must not be null.
std::string escapeString(const char* inText) {
    // Grows by one character for each character copied and by one more for each that needs a
    // backslash. A snippet such as 1 2 add, with no such character, comes out unchanged, and an
    // empty one gives an empty string.
    std::string theResult;
    // Stops at the terminating zero, so a snippet cannot carry a zero byte of its own. The rows
    // for binary tokens do not need one: they spell their bytes as hexadecimal strings such as <84
    // 00 00 01 00>, which are ordinary text here and become bytes only when the interpreter scans
    // the snippet.
    for (const char* p = inText; *p; ++p) {
        // These three characters are the ones with a meaning inside a parenthesised PostScript
        // string. An unescaped closing parenthesis could end the string early, and the rest of the
        // snippet would then run outside stopped. A lone backslash would be taken as the start of
        // an escape and vanish or change the character after it. Balanced parentheses would be
        // legal as they are, but escaping each one saves having to count them.
        if (*p == '(' || *p == ')' || *p == '\\') theResult += '\\';
        // Runs for each character, escaped or not, and after the backslash has been added, so that
        // the backslash stands directly before the character it protects.
        theResult += *p;
    }
    // Only the text between the outer parentheses is returned. The caller writes the parentheses
    // themselves, so they must not be added here as well.
    return theResult;
}

// Generates the single program that both interpreters run: the dump procedures first, then three
// lines of PostScript for each row of kCases. One program for the whole table means one start of
// each interpreter instead of hundreds, at the price that rows share one interpreter's state. The
// text depends on nothing but the constants above, so both sides are certain to be asked the same
// questions in the same order.
std::string buildProgram() {
    // Collects the text in order. Nothing is written to disk here, as the caller hands the
    // finished string to runBoth().
    std::ostringstream theProgram;
    // Has to come first, because DumpStack is called after the very first snippet. Its definitions
    // go into userdict, which stays on the dictionary stack when cleardictstack empties it down to
    // the permanent dictionaries, so they are still found for the last row. It is not bound, which
    // means that the operators inside it are looked up by name each time. A snippet that redefines
    // one of them, as bind_then_redefine does with add, has to put the old meaning back.
    theProgram << kPrologue;
    // Keeps the order of the table, which the rows rely on: the first one needs a run without any
    // open save, and the last group changes the object format for whatever follows it.
    for (const DiffCase& theCase : kCases) {
        // The reset comes first: leftover operands, then dictionaries left open by a snippet that
        // failed between begin and end, then the error name, so that an old error is not reported
        // for a new row. The name and bar are printed before the snippet runs, so its own output
        // lands behind the bar and is compared too. If stopped answers true, /ERR and the error
        // name go on top of the operands left, and otherwise nothing is added. Thus 1 (a) add
        // dumps as I:1 S:97, N:ERR N:typecheck, and DumpStack ends the line and empties the stack.
        theProgram << "clear cleardictstack $error /errorname null put (" << theCase.name << "|) print\n"
                   << "(" << escapeString(theCase.program) << ") cvx stopped { /ERR $error /errorname get } if\n"
                   << "DumpStack\n";
    }
    // The program ends right after the last DumpStack. It contains no quit, so ending the
    // interpreter is left to whoever runs the text.
    return theProgram.str();
}

// Reals as %g of their value, so that 3.0 and 3 and 1.0e+32 and 1e+32 read alike (and -0 and 0, one
// number), also as the first element of an array; the ERR marker and its name joined.
std::string canonical(const std::string& inLine) {
    // Splitting at blanks works because the dump writes a space after each object, including each
    // element of an array. [1 2] is dumped as A[I:1 I:2 ] and gives the words A[I:1 and I:2 and a
    // lone closing bracket. Strings cannot upset this, since they are dumped as byte codes: (a b)
    // reads S:97,32,98, with no blank in it. Runs of blanks and the blank at the end of a line
    // lose their meaning here, so expected lines in the table need not match them.
    std::istringstream theWords(inLine);
    // Holds the current word and is changed in place below, so each later step sees the result of
    // the one before.
    std::string theWord;
    // Built up word by word. A line with no words, from a snippet that leaves an empty stack,
    // gives an empty string, which equals an expectation of "".
    std::string theResult;
    // Set by the ERR marker and looked at by the next word only. It has to live outside the loop
    // because the marker and the error name are two words of the line.
    bool theAfterError = false;
    // Each round handles one word in three steps: a real is respelled, the ERR marker is
    // swallowed, and a name directly after the marker gets the marker's prefix. Words of other
    // kinds pass through untouched, among them those already written as ERR:rangecheck in the
    // table, so an expected line and a raw dump end in the same form.
    while (theWords >> theWord) {
        // Offset of the object's own tag within the word. An array's first element is glued to the
        // opening of the array, and nested arrays stack their openings: in A[A[I:7 the tag I: is
        // at offset 4. Each step of the loop below moves past two characters that it has just
        // matched, so the offset can reach the end of the word but not pass it, and the
        // comparisons that start there stay valid.
        size_t theStart = 0;
        while (theWord.compare(theStart, 2, "A[") == 0 || theWord.compare(theStart, 2, "P[") == 0) theStart += 2;
        // Only reals are respelled. Integers keep their digits and their I: tag, so I:3 and R:3
        // remain different, which is what rows such as add_overflow and max_min are there to
        // check: the type of the answer counts, not only its value.
        if (theWord.compare(theStart, 2, "R:") == 0) {
            // Room to spare: the tag, a sign, five digits, a point and an exponent take fewer than
            // 20 characters, even for the largest double.
            char theText[40];
            // Reads the number that follows the two characters of the tag. Any spelling that
            // strtod accepts will do, so 2.0, 2 and 2e0 give the same value whichever interpreter
            // or table row wrote them. A space follows each dumped object, so nothing else is
            // attached to the number.
            const double theValue = std::strtod(theWord.c_str() + theStart + 2, nullptr);
            // Five significant digits absorb the differences in how the two sides compute and
            // print single-precision values: 0.866025 from a rotation by 30 degrees becomes
            // 0.86603, and 0.99999994 becomes 1, as 1 3 div 3 mul may give. Large values are cut
            // as well, so 4294967296 reads 4.295e+09, and two reals that differ only beyond the
            // fifth digit compare equal. The test for zero replaces a negative zero, which
            // compares equal to 0 but would otherwise print as -0.
            std::snprintf(theText, sizeof theText, "R:%.5g", theValue == 0 ? 0.0 : theValue);
            // Puts back the array openings in front of the new text: A[R:0.50 has its tag at
            // offset 2, so A[ is kept and the word becomes A[R:0.5. Everything from the tag on is
            // replaced.
            theWord = theWord.substr(0, theStart) + theText;
        }
        // The generated program pushes the name /ERR when a snippet fails, and the dump shows it
        // as a literal name. The whole word must match, so the same name as the first element of
        // an array, A[N:ERR, is left alone. A snippet should not leave a bare /ERR on the stack
        // itself, since it would be taken for the marker.
        if (theWord == "N:ERR") {
            // Hands over to the next word, which is the error name, because the program pushes it
            // directly after the marker.
            theAfterError = true;
            // Leaves the marker out of the result and also skips the reset of the flag further
            // down, which would otherwise cancel it before the error name arrives.
            continue;
        }
        // Joins the two words: N:ERR N:typecheck turns into ERR:typecheck, the form used in the
        // table. The prefix is demanded because the recorded error name is set to null before each
        // snippet. If a snippet ends in a plain stop without an error, the word after the marker
        // is null and stays as it is.
        if (theAfterError && theWord.rfind("N:", 0) == 0) theWord = "ERR:" + theWord.substr(2);
        // The marker reaches one word only. Without this reset, each literal name later in the
        // line would be turned into an error too.
        theAfterError = false;
        // Each word gets one space after it, the last one included. Both sides of each comparison
        // come out of this function, so the trailing space always matches, and the expected lines
        // in the table may be written with or without it.
        theResult += theWord + " ";
    }
    // Applying the function to its own result changes nothing: respelled reals keep their
    // spelling, and no separate marker is left to join. Text already in this form can therefore be
    // passed through it again without harm.
    return theResult;
}

// Sorts one interpreter's output into a map from row name to canonical stack dump, so that the
// test can look rows up by name instead of relying on line numbers. Lines that do not belong to a
// row, such as a message that an interpreter prints on its own, do not shift anything. A row that
// produced no line is simply absent from the map, and the test checks for that before it compares.
std::map<std::string, std::string> linesByName(const std::string& inOutput) {
    // Assigning through the index operator keeps the last line seen for a name, so a repeated name
    // shows up as a wrong value and not as an error.
    std::map<std::string, std::string> theLines;
    // Reads from a copy of the output, so the captured text stays whole for the caller, which may
    // still show it in a failure message.
    std::istringstream theStream(inOutput);
    // Reused for each line. getline() takes the line end off, so no newline ends up in a name or a
    // dump.
    std::string theLine;
    // DumpStack writes the only newline that the generated text itself adds for a row, so one line
    // is one row unless a snippet prints a newline of its own. A last line without a newline is
    // still returned, so a run that breaks off within a row keeps whatever that row had written.
    while (std::getline(theStream, theLine)) {
        // The first bar is the separator written after the name. Bars printed later by a snippet
        // stay in the part that is compared. Text that reached the same line before the name would
        // become part of the key, and the row would then be reported as having no line.
        const size_t theBar = theLine.find('|');
        // Lines without a bar are skipped. For the others, the part before the bar is the key and
        // the part after it is brought into canonical form: add_int|I:3 gives the key add_int and
        // the value I:3 with one space after it. A bar at the end of the line is fine, since the
        // text after it is then empty, which stands for an empty stack.
        if (theBar != std::string::npos) theLines[theLine.substr(0, theBar)] = canonical(theLine.substr(theBar + 1));
    }
    // Output without any row line gives an empty map, and the test then fails at its first lookup
    // instead of passing with nothing compared.
    return theLines;
}

// Runs the generated program once on each interpreter, sorts both outputs by row name, then walks
// the table and checks one row at a time. A row with its own expected line is checked against that
// line, any other against what Ghostscript printed in this same run, so no recorded reference
// output has to be kept up to date. A wrong value is reported and the walk goes on, while a
// missing line ends the test.
TEST(Differential, SnippetsAgreeWithGhostscript) {
    // Stands before any work is done, because a row whose ours is null has nothing else to be
    // compared with than Ghostscript's output.
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    // A named variable and not a temporary inside the call, so that the folder object lives until
    // the end of the test and outlasts both runs that use its path.
    mvtest::TempDir theDir;
    // buildProgram() is called once and its text serves both interpreters, so the two cannot be
    // given different snippets. The order of the pair matters: the first result is treated as
    // psrun's and the second as Ghostscript's. With the two exchanged, the rows that differ on
    // purpose would fail.
    const auto [theOurs, theGs] = pstest::runBoth(buildProgram(), theDir.path());
    // A run of psrun that ended badly makes the rows after the break meaningless, so the test
    // stops here and shows both output streams instead of reporting each row. Errors inside
    // snippets do not lead here by themselves, because stopped catches them and turns them into
    // part of the row's line. Ghostscript's run is judged by its lines alone, in the loop below.
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    // Only the standard output is searched for rows, since the generated program writes there
    // through print. Both sides go through the same function, so a difference that remains lies in
    // the results and not in how they were cleaned up.
    const auto theOurLines = linesByName(theOurs.out);
    // Looked up only for rows without an expected line of their own.
    const auto theGsLines = linesByName(theGs.out);
    // Walks the table and not the maps, so a row that is missing from the output is noticed. Going
    // through a map would silently pass over it.
    for (const DiffCase& theCase : kCases) {
        // Adds the row's name to each failure reported in this round. The assertions below are
        // shared by all rows, so their position in the source would not tell which snippet failed.
        SCOPED_TRACE(theCase.name);
        // Uses find() and not the index operator, which would add an empty line for a missing row.
        // That empty line would look like a snippet that left an empty stack.
        const auto theOur = theOurLines.find(theCase.name);
        // Fatal, because the iterator is dereferenced below and the end iterator must not be. As
        // the rows run in table order in one program, a run that breaks off leaves all later rows
        // without lines too, so one report is enough. The row just before the first missing one is
        // a good place to look, since its name is printed before its snippet starts.
        ASSERT_NE(theOur, theOurLines.end()) << "no line from psrun";
        // Tests the pointer and not the text. A test for an empty string here would send if_number
        // to Ghostscript's line, although its "" is a real expectation.
        if (theCase.ours) {
            // The expected line goes through canonical() as psrun's did, so the table can use the
            // plainest spelling. For mul_overflow, R:4294967296 turns into R:4.295e+09 on both
            // sides. The message gives the snippet and the reason for the difference, so a reader
            // can tell a broken rule from a rule that was changed on purpose.
            EXPECT_EQ(theOur->second, canonical(theCase.ours)) << theCase.program << "  (" << theCase.difference << ")";
            // Ghostscript is not consulted for such a row at all. The row neither needs a line
            // from it nor checks that the two still differ, so a row stays valid if both come to
            // agree.
            continue;
        }
        // Reached only when the row leaves the verdict to Ghostscript, so its line is needed from
        // here on.
        const auto theTheirs = theGsLines.find(theCase.name);
        // Fatal for the same reason as above: the iterator is used next. It also keeps a run of
        // Ghostscript that ended early from being mistaken for agreement.
        ASSERT_NE(theTheirs, theGsLines.end()) << "no line from gs";
        // Compares the whole stack, bottom to top, together with the error name if there is one,
        // so both the result and the operands left behind after an error have to agree. Not fatal,
        // so one run lists all rows that differ. A mismatch is settled either in the interpreter
        // or, where the difference is intended, by giving the row its own line and the reason for
        // it.
        EXPECT_EQ(theOur->second, theTheirs->second) << theCase.program;
    }
}

}  // namespace
