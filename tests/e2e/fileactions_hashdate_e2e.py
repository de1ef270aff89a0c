#!/usr/bin/env python3
"""qlrun with the file package: hashes, CRCs and compares, directory moves and renames, sizes,
date/time, disk space, clean directory, file digests and date differences."""
import datetime
import os
import re

import e2e

PROJECT = "fileactions_hashdate.qlp8"
EMPTY_MD5 = "D41D8CD98F00B204E9800998ECF8427E"


class HashDate(e2e.PackageTest):
    def write(self, name, content=b""):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def run_target(self, target, **variables):
        args = [e2e.project(PROJECT), target] + [a for k, v in variables.items() for a in ("--var", "%s=%s" % (k, v))]
        return self.run_qlrun(*args)

    def ok(self, target, **variables):
        code, out, err = self.run_target(target, **variables)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assert_all_lines_formatted(out)
        return out

    def fails(self, target, **variables):
        code, out, err = self.run_target(target, **variables)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        return out


class Hashes(HashDate):
    def test_md5_of_an_empty_file_and_its_comparisons(self):
        self.write("empty.txt")
        self.write("other.txt", b"abc")
        out = self.ok("MD5", F="empty.txt")
        self.assertIn("MD5 for empty.txt is " + EMPTY_MD5, out)
        # A given MD5 is compared ignoring case; a second file must have the same digest.
        self.assertIn("MD5 matches %EXPECT%", self.ok("MD5Value", F="empty.txt", EXPECT=EMPTY_MD5.lower()))
        out = self.fails("MD5File", F="empty.txt", G="other.txt")
        self.assertIn("MD5 don't match", out)
        self.assertIn("File 2 MD5: 900150983CD24FB0D6963F7D28E17F72", out)

    def test_crc_in_decimal_and_compared_exactly(self):
        self.write("ones.bin", b"\xff" * 4)
        self.write("digits.txt", b"123456789")
        out = self.ok("CRCDecimal", F="ones.bin", EXPECT="4294967295")
        self.assertIn("CRC32 for ones.bin is 4294967295", out)
        self.assertIn("CRC matches: %EXPECT%", out)
        self.assertIn("CRC32 for digits.txt is $CBF43926", self.ok("CRCValue", F="digits.txt", EXPECT="$CBF43926"))
        out = self.fails("CRCValue", F="digits.txt", EXPECT="$cbf43926")
        self.assertIn("CRC don't match", out)
        self.assertIn("Compare to CRC: $cbf43926", out)
        out = self.fails("CRCFile", F="digits.txt", G="ones.bin")
        self.assertIn("CRC don't match", out)
        self.assertIn("File 2 CRC: $FFFFFFFF", out)

    def test_file_digests_into_a_variable_or_the_log(self):
        self.write("empty.txt")
        out = self.ok("Hash", F="empty.txt")
        digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
        self.assertIn("Variable [OUT] set to sha256 hash [%s]" % digest, out)
        self.assertIn("hash=" + digest, out)
        self.assertIn("File [empty.txt] md5 hash [%s]" % EMPTY_MD5, self.ok("HashLog", F="empty.txt"))

    def test_missing_files_and_folders_given_as_files(self):
        os.makedirs(self.path("folder"))
        self.assertIn("File not found: missing.txt", self.fails("MD5", F="missing.txt"))
        self.assertIn("File not found: folder", self.fails("CRCValue", F="folder", EXPECT="x"))
        self.assertIn("File [folder] does not exist", self.fails("Hash", F="folder"))
        self.write("a.txt", b"a")
        self.assertIn("File doesn't Exist : missing.txt", self.fails("Compare", F="a.txt", G="missing.txt"))


class Compare(HashDate):
    def test_identical_files_without_fail_skip_the_children(self):
        self.write("a.txt", b"same")
        self.write("b.txt", b"same")
        out = self.ok("Compare", F="a.txt", G="b.txt")
        self.assertIn("Files are of identical size (4 bytes)", out)
        self.assertIn("Files have identical MD5 checksums (MD5: ", out)
        self.assertIn("No differences found - not running child actions", out)
        self.assertNotIn("children ran", out)
        self.assertIn("No differences found.", self.fails("CompareFail", F="a.txt", G="b.txt"))

    def test_sizes_compare_as_64_bit_values(self):
        big = self.path("big.bin")
        with open(big, "wb") as f:
            f.truncate((4 << 30) + 1)  # sparse: 4 GiB + 1 byte, equal to 1 byte in the low 32 bits
        self.write("one.bin", b"\0")
        out = self.ok("Compare", F="big.bin", G="one.bin")
        self.assertIn("Files are different sizes (4294967297 vs 1)", out)
        self.assertIn("Files are different - running child actions", out)
        self.assertIn("children ran", out)

    def test_dates_inverted(self):
        self.write("a.txt", b"1")
        self.write("b.txt", b"2")
        os.utime(self.path("a.txt"), (1700000000, 1700000000))
        os.utime(self.path("b.txt"), (1700000000, 1700000000))
        out = self.ok("CompareDates", F="a.txt", G="b.txt")
        self.assertRegex(out, r"Files have the same date \(11/1[45]/2023\)")
        self.assertIn("No differences found - running child actions", out)
        self.assertIn("children ran", out)


class Directories(HashDate):
    def test_move_and_rename(self):
        self.write("src/a.txt", b"a")
        out = self.ok("MoveDir", SRC="src", DST="moved")
        self.assertIn("Directory : src moved to : moved", out)
        self.assertTrue(os.path.isfile(self.path("moved", "a.txt")))
        out = self.fails("MoveDir", SRC="src", DST="again")
        self.assertIn("Error moving Directory : src to : again", out)

        self.assertIn('Directory "moved" renamed to "renamed"', self.ok("RenameDir", SRC="moved", NEW="renamed"))
        out = self.fails("RenameDir", SRC="renamed", NEW="sub\\x")
        self.assertIn("Error: New name contains illegal characters", out)
        self.assertTrue(os.path.isdir(self.path("renamed")))

        self.assertIn('File "renamed/a.txt" renamed to "b.txt"', self.ok("RenameFile", SRC="renamed/a.txt", NEW="b.txt"))
        self.assertTrue(os.path.isfile(self.path("renamed", "b.txt")))
        self.write("renamed/c.txt", b"c")
        self.assertIn('Unable to rename File "renamed/c.txt" to "b.txt"', self.fails("RenameFile", SRC="renamed/c.txt", NEW="b.txt"))
        self.ok("RenameFileOver", SRC="renamed/c.txt", NEW="b.txt")
        with open(self.path("renamed", "b.txt"), "rb") as f:
            self.assertEqual(f.read(), b"c")

    def test_sizes_and_their_text(self):
        self.write("t/a.bin", b"x" * 1023)
        self.write("t/sub/b.bin", b"x")
        self.assertIn("bytes=1023 text=1023 bytes", self.ok("Size", F="t/a.bin"))
        out = self.ok("Size", F="t/")
        self.assertIn("Total Files : 2", out)
        self.assertIn("bytes=1024 text=1.0 KB", out)
        self.assertIn("bytes=1023 text=1023 bytes", self.ok("Size", F="t/*.bin"))
        with open(self.path("t", "sub", "huge.bin"), "wb") as f:
            f.truncate(5 << 30)
        self.assertIn("bytes=%d text=5.00 GB" % ((5 << 30) + 1024), self.ok("Size", F="t\\"))

    def test_clean_keeps_the_folder_and_never_leaves_it(self):
        self.write("d/a.txt", b"a")
        self.write("d/sub/deep/b.txt", b"b")
        self.write("outside/keep.txt", b"k")
        os.chmod(self.path("d", "a.txt"), 0o444)
        os.chmod(self.path("d", "sub", "deep"), 0o555)
        os.symlink(self.path("outside"), self.path("d", "link"))
        out = self.ok("Clean", D="d")
        self.assertIn("Cleaning directory : d", out)
        self.assertIn("Directory Cleaned", out)
        self.assertEqual(os.listdir(self.path("d")), [])
        self.assertTrue(os.path.isfile(self.path("outside", "keep.txt")))
        self.assertIn("Directory not found : gone", self.fails("Clean", D="gone"))
        out = self.ok("CleanOptional", D="gone")
        self.assertRegex(out, r"INFO     .*Directory not found : gone")


class DateTimes(HashDate):
    def test_manipulations_and_their_messages(self):
        out = self.ok("DateAdd", FMT="yyyy-mm-dd", AMOUNT="3")
        self.assertIn("[Put current date/time (+ 3 days) into variable X]", out)
        self.assertIn("Added 3 days", out)
        today = datetime.date.today()
        shown = [(today + datetime.timedelta(days=d)).isoformat() for d in (3, 4)]
        self.assertTrue(any('Set Variable "X" to "%s"' % s in out for s in shown), out)
        out = self.ok("DateSub", FMT="yyyy-mm-dd", AMOUNT="3")
        self.assertIn("Subtracted 3 days", out)
        self.assertIn("Added -3 days", self.ok("DateAdd", FMT="yyyy", AMOUNT="-3"))
        out = self.ok("DateUTC", FMT="o")
        self.assertRegex(out, r'Set Variable "X" to "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"')

    def test_format_specifiers_against_a_fixed_date(self):
        table = [("dd/mm/yyyy hh:nn:ss", "07/03/2024 09:05:03"), ("ddMMyyyy", "07032024"), ("d mmm yy", "7 Mar 24"),
                 ("dddd", "Thursday"), ("yyyy-mm-dd'T'hh:nn", "2024-03-07T09:05"),
                 ("O", "2024-03-07T09:05:03.000")]
        for fmt, text in table:
            out = self.ok("DateInput", FMT=fmt, IN="2024-03-07 09:05:03")
            self.assertIn('Set Variable "X" to "%s' % text, out)

    def test_bad_formats_and_dates(self):
        out = self.fails("DateAdd", FMT="dd 'mm", AMOUNT="1")
        self.assertIn("Error formating datetime : Unterminated quote in date format: dd 'mm", out)
        # The message ends in the value itself, not in the conversion's own text.
        for amount in ("x", "3 days"):
            self.assertRegex(self.fails("DateAdd", FMT="yyyy", AMOUNT=amount),
                             re.compile(r"ERROR .*Error converting manipulation value to integer: %s$" % amount, re.M))
        out = self.fails("DateInputText", FMT="yyyy", TXT="hello")
        self.assertIn("Error getting datetime from input variable : ", out)

    def test_date_difference(self):
        out = self.ok("DateDiff", S="2024-03-07 10:00:00", E="2024-03-07 10:01:05")
        self.assertIn("Variable [D] set to [1 minute, 5 seconds].", out)
        self.assertIn("Variable [N] set to [65].", self.ok("DateDiffSeconds", S="2024-03-07 10:00:00",
                                                             E="2024-03-07 10:01:05"))
        out = self.fails("DateDiffText", TXT="hello")
        self.assertRegex(out, r"ERROR .*hello|ERROR .*[Cc]onvert")
        self.assertIn("Variable [TXT] type is not DateTime", self.fails("DateDiffWrongEnd", S="2024-03-07 10:00:00"))
        self.assertIn("Variable [N] type is not String or Variant",
                      self.fails("DateDiffWrongResult", S="2024-03-07 10:00:00", E="2024-03-07 10:01:05"))


class Disk(HashDate):
    def test_free_space_of_a_mapped_letter(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[DriveMap]\nQ=%s\n" % self.tmp)
        out = self.ok("DiskFree", DRV="q:")
        self.assertIn('Reading drive letter from variable "DRV"', out)
        self.assertIn("Getting free space on drive q:", out)
        free = os.statvfs(self.tmp).f_bavail * os.statvfs(self.tmp).f_frsize
        self.assertRegex(out, r'Set Variable "FREE" to "\d+"')
        shown = int(out.split('Set Variable "FREE" to "')[1].split('"')[0])
        self.assertLess(abs(shown - free), 1 << 30)

    def test_unmapped_and_malformed_letters(self):
        self.assertIn("Error getting drive info : -1", self.fails("DiskFree", DRV="R"))
        self.assertIn("Drive letter must be a single character: d:\\", self.fails("DiskFree", DRV="d:\\"))


if __name__ == "__main__":
    e2e.main()
