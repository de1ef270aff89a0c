// The multipart generator and the MIME table.
#include "core/integration/HttpClient.MultipartFormData.h"

#include <mutex>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Guid.h"

namespace ql::http {

namespace {

// One "extension type" pair a line.
const char kBuiltInTypes[] = R"(
. application/octet-stream
.3dm x-world/x-3dmf
.a application/octet-stream
.aab application/x-authorware-bin
.aam application/x-authorware-map
.aas application/x-authorware-seg
.abc text/vnd.abc
.acg text/html
.afl video/animaflex
.aif audio/aiff
.aim application/x-aim
.aip text/x-audiosoft-intra
.ani application/x-navi-animation
.aos application/x-nokia-9000-communicator-add-on-software
.aps application/mime
.arc application/octet-stream
.arj application/arj
.art image/x-jg
.asf video/x-ms-asf
.asm text/x-asm
.asp text/asp
.asx video/x-ms-asf
.avi video/x-msvideo
.avs video/avs-video
.b application/octet-stream
.bcpio application/x-bcpio
.bin application/octet-stream
.bmp image/x-windows-bmp
.boo application/book
.boz application/x-bzip2
.bsh application/x-bsh
.bz2 application/x-bzip2
.c text/x-c
.c++ text/plain
.cat application/vnd.ms-pki.seccat
.cca application/x-cocoa
.cco application/x-cocoa
.cdf application/x-netcdf
.cer application/x-x509-ca-cert
.cha application/x-chat
.class application/java
.com application/octet-stream
.con application/x-conference
.cpi application/x-cpio
.cpp text/x-c
.cpt application/x-cpt
.crl application/pkix-crl
.crt application/x-x509-ca-cert
.csh text/x-script.csh
.css text/css
.cxx text/plain
.d application/octet-stream
.dcr application/x-director
.deepv application/x-deepv
.def text/plain
.der application/x-x509-ca-cert
.dif video/x-dv
.dir application/x-director
.doc application/msword
.dot application/msword
.drw application/drafting
.dum application/octet-stream
.dvi application/x-dvi
.dwf model/vnd.dwf
.dwg image/x-dwg
.dxf image/x-dwg
.dxr application/x-director
.e application/octet-stream
.elc application/x-elc
.env application/x-envoy
.eps application/postscript
.etx text/x-setext
.evy application/envoy
.exe application/octet-stream
.f text/x-fortran
.f77 text/x-fortran
.f90 text/x-fortran
.fdf application/vnd.fdf
.fif image/fif
.fli video/x-fli
.flo image/florian
.flx text/vnd.fmi.flexstor
.fmf video/x-atomic3d-feature
.for text/x-fortran
.fpx image/vnd.fpx
.frl application/freeloader
.fun audio/make
.g text/plain
.gif image/gif
.gsd audio/x-gsm
.gsm audio/x-gsm
.gsp application/x-gsp
.gss application/x-gss
.gta application/x-gtar
.gzi application/x-gzip
.h text/x-h
.hdf application/x-hdf
.hel application/x-helpfile
.hgl application/vnd.hp-hpgl
.hlb text/x-script
.hlp application/hlp
.hpg application/vnd.hp-hpgl
.hqx application/binhex
.hta application/hta
.htc text/x-component
.htm text/html
.htmls text/html
.htt text/webviewhtml
.htx text/html
.i application/octet-stream
.ice x-conference/x-cooltalk
.ico image/x-icon
.idc text/plain
.ief image/ief
.ige model/iges
.igs model/iges
.ima application/x-ima
.inf application/inf
.ins application/x-internett-signup
.isu video/x-isvideo
.ivr i-world/i-vrml
.ivy application/x-livescreen
.j application/octet-stream
.jam audio/x-jam
.jav text/x-java-source
.jcm application/x-java-commerce
.jfi image/jpeg
.jpe image/jpeg
.jpg image/pjpeg
.jps image/x-jps
.jut image/jutvision
.kar audio/midi
.ksh text/x-script.ksh
.l application/octet-stream
.lam audio/x-liveaudio
.latex application/x-latex
.lha application/x-lha
.lhx application/octet-stream
.lis text/plain
.lma audio/nspaudio
.log text/plain
.lsp text/x-script.lisp
.lst text/plain
.lsx text/x-la-asf
.ltx application/x-latex
.lzh application/x-lzh
.lzx application/x-lzx
.m text/x-m
.m1v video/mpeg
.m2a audio/mpeg
.m2v video/mpeg
.m3u audio/x-mpequrl
.man application/x-troff-man
.map application/x-navimap
.mar text/plain
.mbd application/mbedlet
.mc$ application/x-magic-cap-package-1.0
.mcd application/x-mathcad
.mcf text/mcf
.mcp application/netmc
.mht message/rfc822
.mhtml message/rfc822
.mid audio/midi
.mif application/x-mif
.mim message/rfc822
.mjf audio/x-vnd.audioexplosion.mjuicemediafile
.mjp video/x-motion-jpeg
.mme application/base64
.mod audio/mod
.moo video/quicktime
.mov video/quicktime
.movie video/x-sgi-movie
.mp2 audio/mpeg
.mp3 video/x-mpeg
.mpa audio/mpeg
.mpc application/x-project
.mpe video/mpeg
.mpg video/mpeg
.mpp application/vnd.ms-project
.mpt application/x-project
.mpv application/x-project
.mpx application/x-project
.mrc application/marc
.mzz application/x-vnd.audioexplosion.mzz
.n application/octet-stream
.nap image/naplps
.naplp image/naplps
.ncm application/vnd.nokia.configuration-message
.nif image/x-niff
.nix application/x-mix-transfer
.nsc application/x-conference
.nvd application/x-navidoc
.o application/octet-stream
.oda application/oda
.omc application/x-omc
.p text/x-pascal
.p10 application/pkcs10
.p12 application/pkcs-12
.p7a application/x-pkcs7-signature
.p7c application/pkcs7-mime
.p7m application/pkcs7-mime
.p7r application/x-pkcs7-certreqresp
.p7s application/pkcs7-signature
.par application/pro_eng
.pas text/pascal
.pbm image/x-portable-bitmap
.pcl application/vnd.hp-pcl
.pct image/x-pict
.pcx image/x-pcx
.pdb chemical/x-pdb
.pdf application/pdf
.pfunk audio/make
.pgm image/x-portable-graymap
.pic image/pict
.pkg application/x-newton-compatible-pkg
.pko application/vnd.ms-pki.pko
.plx application/x-pixclscript
.pm4 application/x-pagemaker
.pm5 application/x-pagemaker
.png image/png
.pnm image/x-portable-anymap
.pot application/vnd.ms-powerpoint
.pov model/x-pov
.ppa application/vnd.ms-powerpoint
.ppm image/x-portable-pixmap
.pps application/vnd.ms-powerpoint
.ppt application/vnd.ms-powerpoint
.ppz application/mspowerpoint
.pre application/x-freelance
.prt application/pro_eng
.psd application/octet-stream
.pvu paleovu/x-pv
.pwz application/vnd.ms-powerpoint
.pyc application/x-bytecode.python
.q application/octet-stream
.qcp audio/vnd.qcelp
.qd3 x-world/x-3dmf
.qif image/x-quicktime
.qtc video/x-qtc
.qti image/x-quicktime
.r application/octet-stream
.ram audio/x-pn-realaudio
.ras image/cmu-raster
.rex text/x-script.rexx
.rgb image/x-rgb
.rmi audio/mid
.rmm audio/x-pn-realaudio
.rmp audio/x-pn-realaudio
.rng application/ringing-tones
.rnx application/vnd.rn-realplayer
.rof application/x-troff
.rpm audio/x-pn-realaudio-plugin
.rtf application/rtf
.rtx text/richtext
.s text/x-asm
.s3m audio/s3m
.savem application/octet-stream
.sbk application/x-tbook
.scm video/x-scm
.sdm text/plain
.sdp application/sdp
.sdr application/sounder
.sea application/sea
.set application/set
.sgm text/sgml
.sha application/x-shar
.shtml text/html
.sid audio/x-psid
.sit application/x-sit
.skd application/x-koan
.skm application/x-koan
.skp application/x-koan
.skt application/x-koan
.smi application/smil
.snd audio/basic
.sol application/solids
.spc application/x-pkcs7-certificates
.spl application/futuresplash
.spr application/x-sprite
.sprit application/x-sprite
.src application/x-wais-source
.ssi text/x-server-parsed-html
.ssm application/streamingmedia
.sst application/vnd.ms-pki.certstore
.ste application/step
.stl application/sla
.stp application/step
.sv4cpio application/x-sv4cpio
.sv4cr application/x-sv4crc
.svf image/vnd.dwg
.svr application/x-world
.swf application/x-shockwave-flash
.t application/x-troff
.tal text/x-speech
.tar application/x-tar
.tbk application/toolbook
.tcl application/x-tcl
.tcs text/x-script.tcsh
.tex application/x-tex
.texinfo application/x-texinfo
.tgz application/x-compressed
.tif image/tiff
.tsi audio/tsp-audio
.tsp audio/tsplayer
.tsv text/tab-separated-values
.turbo image/florian
.txt text/plain
.u application/octet-stream
.uil text/x-uil
.uni text/uri-list
.unv application/i-deas
.uri text/uri-list
.ustar application/x-ustar
.uue text/x-uuencode
.vcd application/x-cdlink
.vcs text/x-vcalendar
.vda application/vda
.vdo video/vdo
.vew application/groupwise
.viv video/vivo
.vmd application/vocaltec-media-desc
.vmf application/vocaltec-media-file
.voc audio/voc
.vos video/vosaic
.vox audio/voxware
.vqe audio/x-twinvq-plugin
.vqf audio/x-twinvq
.vql audio/x-twinvq-plugin
.vrm x-world/x-vrml
.vrt x-world/x-vrt
.vsd application/x-visio
.vst application/x-visio
.vsw application/x-visio
.w application/octet-stream
.w60 application/wordperfect6.0
.w61 application/wordperfect6.1
.w6w application/msword
.wav audio/wav
.wb1 application/x-qpro
.wbm image/vnd.wap.wbmp
.web application/vnd.xara
.wiz application/msword
.wk1 application/x-123
.wmf windows/metafile
.wml text/vnd.wap.wml
.wmlsc application/vnd.wap.wmlscriptc
.wor application/msword
.wp5 application/wordperfect
.wp6 application/wordperfect
.wpd application/wordperfect
.wq1 application/x-lotus
.wri application/mswrite
.wrl model/vrml
.wrz model/vrml
.wsc text/scriplet
.wsr application/x-wais-source
.wtk application/x-wintalk
.x application/octet-stream
.xbm image/xbm
.xdr video/x-amt-demorun
.xgz xgl/drawing
.xif image/vnd.xiff
.xla application/excel
.xlb application/excel
.xlc application/excel
.xld application/excel
.xlk application/excel
.xll application/excel
.xlm application/excel
.xls application/x-msexcel
.xlt application/excel
.xlv application/excel
.xlw application/excel
.xml text/xml
.xmz xgl/movie
.xpi application/x-vnd.ls-xpix
.xpm image/xpm
.xsr video/x-amt-showrun
.xwd image/x-xwd
.xyz chemical/x-pdb
.z application/x-compress
.zip multipart/x-zip
.zoo application/octet-stream
.zsh text/x-script.zsh
)";

// Builds multipart form bodies in memory and finds MIME types by file extension. Fields, files and
// streams are appended to one memory stream as parts, a file going through the same path as a
// stream, until Generate writes the closing boundary and hands the stream over; after that the
// generator accepts nothing more. The type map is filled once, first from the built-in table and
// then from the system's file, whose entries replace built-in ones. Keys are extensions in lower
// case with their dot, and lookups fold the name in the same way.
String LowerAscii(String s) {
  for (Char& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
  return s;
}

// The extension from the last "." of the name part, the dot included; empty without one.
String ExtensionOf(const String& fileName) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  // A dot before the last slash belongs to a folder: in "/a.b/file" the dot is at 2 and the slash
  // at 4, so there is no extension. A name that ends in a dot yields ".", which has its own entry
  // in the table.
  if (dot == String::npos || (slash != String::npos && dot < slash)) return String();
  return fileName.substr(dot);
}

// Cuts at either kind of slash, so that the part header carries the file's name without its local
// folders; a path that ends in a slash gives an empty name.
String PartBaseName(const String& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == String::npos ? path : path.substr(slash + 1);
}

// Takes the digits of a fresh GUID in upper case, without braces and hyphens, and puts dashes
// around them. A new GUID for each body makes it very unlikely that the content holds the
// boundary, and the result stays below the 70 characters that multipart allows.
String NewBoundary() {
  String hex;
  for (Char c : GUIDToString(CreateGUID()))
    if (c != u'{' && c != u'}' && c != u'-') hex += c >= u'a' && c <= u'f' ? static_cast<Char>(c - 32) : c;
  return u"-----------" + hex + u"-----------";
}

// Owns the body until Generate gives it away. The boundary is fixed at construction, so
// GetContentType gives the same answer before and after the body is generated.
class TMultipartFormData final : public IMultipartFormDataGenerator {
 public:
  TMultipartFormData() : FDataStream(std::make_shared<TMemoryStream>()), FBoundary(NewBoundary()) {}

  String GetContentType() const override { return u"multipart/form-data; boundary=" + FBoundary; }
  String GetBoundary() const override { return FBoundary; }

  void AddField(const String& name, const String& value) override {
    // Called for its check alone: Line uses the stream without testing it, so every method that
    // adds to the body goes through Body first.
    Body();
    Line(u"--" + FBoundary);
    Line(u"Content-Disposition: form-data; name=\"" + name + u"\"");
    // The empty line ends the part's headers; without it the value would be read as another
    // header.
    Line(String());
    // The line break that Line adds after the value belongs to the next boundary line, so the
    // receiver does not count it as part of the value.
    Line(value);
  }

  void AddFile(const String& fieldName, const String& filePath, const String& contentType) override {
    // A spent generator is reported before the file is looked at.
    Body();
    TFileStatus status;
    // Folders, pipes and devices are refused along with missing files, before anything is opened
    // or a part is begun.
    if (!CurrentFileSystem().Stat(ToUtf8(filePath), status) || !status.IsRegular())
      throw EArgumentException(u"File not found: " + filePath);
    // Asks that others be kept from writing to the file while it is copied. The stream is local
    // and can close on return because AddStream copies the whole content before it comes back.
    TFileStream file(filePath, fmOpenRead | fmShareDenyWrite);
    AddStream(fieldName, file, contentType, PartBaseName(filePath));
  }

  // The stream is only borrowed: its content is copied into the body here, and the caller keeps
  // the object, left at the position where reading stopped.
  void AddStream(const String& fieldName, TStream& stream, const String& contentType, const String& fileName) override {
    TMemoryStream& body = Body();
    Line(u"--" + FBoundary);
    String disposition = u"Content-Disposition: form-data; name=\"" + fieldName + u"\"";
    // Without a file name the parameter is left out altogether, not sent empty.
    if (!fileName.empty()) disposition += u"; filename=\"" + fileName + u"\"";
    Line(disposition);
    // An empty content type means that the type is derived from the file name.
    Line(u"Content-Type: " + (contentType.empty() ? MimeTypeOf(fileName) : contentType));
    Line(String());
    // The part holds the stream from its start, wherever the caller had left the position, so the
    // stream must be able to seek.
    stream.SetPosition(0);
    char buffer[65536];
    for (;;) {
      // A read may return less than the buffer holds, so only the n bytes received are written.
      // The content bypasses Line, which would convert it as text and add a line break.
      const int64_t n = stream.Read(buffer, sizeof buffer);
      if (n <= 0) break;
      body.WriteBuffer(buffer, n);
    }
    // Ends the content with the line break that the next boundary line needs in front of it.
    Line(String());
  }

  std::shared_ptr<TStream> Generate() override {
    Body();
    // The two dashes after the boundary mark the end of the whole body; no part may follow. With
    // nothing added, the body consists of this line alone.
    Line(u"--" + FBoundary + u"--");
    // Writing left the position at the end; without the rewind a reader would find nothing to
    // send.
    FDataStream->SetPosition(0);
    // The generator gives up its reference here, and the null pointer is what Body later
    // recognises as a spent generator, so a second Generate raises an exception as well.
    std::shared_ptr<TStream> result = std::move(FDataStream);
    FDataStream.reset();
    return result;
  }

 private:
  TMemoryStream& Body() {
    if (!FDataStream) throw EInvalidOperation(u"The multipart body was generated already");
    return *FDataStream;
  }

  // Appends one line as UTF-8 with CR LF, the line end that multipart headers and boundaries
  // require. FDataStream must not be null here.
  void Line(const String& text) {
    const std::string bytes = ToUtf8(text) + "\r\n";
    FDataStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }

  // Null once Generate has run.
  std::shared_ptr<TMemoryStream> FDataStream;
  String FBoundary;
};

}  // namespace

IMultipartFormDataGeneratorPtr TMultipartFormDataFactory::Create() { return std::make_shared<TMultipartFormData>(); }

// Keys are stored as they stand in the table, without folding, so a new entry must be written in
// lower case or Lookup will not find it.
void TMimeTypeMap::LoadBuiltIn() {
  const std::string_view table(kBuiltInTypes);
  size_t at = 0;
  while (at < table.size()) {
    size_t end = table.find('\n', at);
    // Lets the last line count even if the table does not end in a line break.
    if (end == std::string_view::npos) end = table.size();
    const std::string_view line = table.substr(at, end - at);
    const size_t blank = line.find(' ');
    // The table's text starts with a line break, so its first line is empty; having no blank, it
    // is skipped. In ".bmp image/x-windows-bmp" the key is ".bmp" and the rest is the type.
    if (blank != std::string_view::npos)
      FTypes[FromUtf8(std::string(line.substr(0, blank)))] = FromUtf8(std::string(line.substr(blank + 1)));
    at = end + 1;
  }
}

// Reads lines of a type followed by its extensions without dots: "text/html html HTM" sets both
// ".html" and ".htm" to text/html. An entry already present is replaced.
void TMimeTypeMap::LoadMimeTypesFile(const String& fileName) {
  std::string text;
  try {
    TReadOptions options;
    // Only a regular file of at most 16 MiB is accepted, so a pipe or an oversized file at this
    // path is not read in.
    options.RegularOnly = true;
    options.MaxSize = 16u << 20;
    text = CurrentFileSystem().ReadFile(ToUtf8(fileName), options);
  } catch (const std::exception&) {
    return;  // as a registry key that cannot be opened
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Moved on before the line is examined, because the `continue` below would otherwise meet the
    // same line again without end.
    at = end + 1;
    const size_t hash = line.find('#');
    // A comment may also follow entries on the same line; what stands before the "#" still counts.
    if (hash != std::string::npos) line.erase(hash);
    std::vector<std::string> words;
    size_t p = 0;
    while (p < line.size()) {
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
      // The word runs from p to q. Trailing blanks leave q equal to p, and no empty word is
      // stored; since a CR counts as a blank, files with CR LF line ends work too.
      size_t q = p;
      while (q < line.size() && line[q] != ' ' && line[q] != '\t' && line[q] != '\r') ++q;
      if (q > p) words.push_back(line.substr(p, q - p));
      p = q;
    }
    // A type without extensions has nothing to map, and a first word without a slash is no MIME
    // type.
    if (words.size() < 2 || words[0].find('/') == std::string::npos) continue;
    const String type = FromUtf8(words[0]);
    // The dot is added and the case folded so that the key has the form in which Lookup searches.
    for (size_t i = 1; i < words.size(); ++i) FTypes[LowerAscii(u"." + FromUtf8(words[i]))] = type;
  }
}

// "Photo.PNG" is looked up as ".png". A name without an extension searches for the empty key,
// which neither loader creates, and so gets the general binary type, as an unknown extension does.
String TMimeTypeMap::Lookup(const String& fileName) const {
  auto it = FTypes.find(LowerAscii(ExtensionOf(fileName)));
  return it == FTypes.end() ? String(u"application/octet-stream") : it->second;
}

const TMimeTypeMap& MimeTypes() {
  // The initialiser of a local static runs once, even when several threads arrive together.
  // Callers get a const reference, so reading the map afterwards needs no lock.
  static TMimeTypeMap* map = [] {
    auto* m = new TMimeTypeMap();  // lives as long as the process reads it
    m->LoadBuiltIn();
    // Loaded second so that the system's types win over the built-in ones.
    m->LoadMimeTypesFile(u"/etc/mime.types");
    return m;
  }();
  return *map;
}

}  // namespace ql::http
