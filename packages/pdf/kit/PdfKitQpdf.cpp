// The kit's document work on qpdf: page counts, merging with outlines and form fields, and the
// overlay of a drawn page onto a document's pages.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFOutlineObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <set>
#include <string>

#include "base/Exception.h"
#include "base/Text.h"
#include "packages/pdf/kit/PdfKitImpl.h"

namespace ql::pdfpack::kit {

namespace {

String Shown(const std::string& path) { return FromUtf8(path); }

// A page tree that claims more pages than the file has objects (every page is one) is broken:
// one reader takes the claim, another the pages it finds, and a run would report what neither is.
void CheckPageTree(QPDF& pdf, const std::string& path) {
  QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
  if (!pages.isDictionary()) return;
  QPDFObjectHandle count = pages.getKey("/Count");
  if (!count.isInteger()) return;
  const long long claimed = count.getIntValue();
  const long long objects = static_cast<long long>(pdf.getObjectCount());
  if (claimed < 0 || claimed > objects)
    throw Exception(u"The PDF file " + Shown(path) + u" claims " + FromUtf8(std::to_string(claimed)) +
                    u" pages, a page count it cannot hold");
}

// A document read for work: no PDF, an encrypted one and a broken one raise with the file named.
std::unique_ptr<QPDF> Open(const std::string& path) {
  CheckPdfFile(path);
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  try {
    pdf->processFile(path.c_str());
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) throw Exception(u"The PDF file is encrypted: " + Shown(path));
    throw Exception(u"Cannot read the PDF file " + Shown(path) + u": " + FromUtf8(e.getMessageDetail()));
  } catch (const std::exception& e) {
    throw Exception(u"Cannot read the PDF file " + Shown(path) + u": " + FromUtf8(e.what()));
  }
  if (pdf->isEncrypted()) throw Exception(u"The PDF file is encrypted: " + Shown(path));
  CheckPageTree(*pdf, path);
  return pdf;
}

void Write(QPDF& pdf, const std::string& output) {
  TFileReplacement file(output);
  try {
    QPDFWriter writer(pdf, file.TempPath().c_str());
    writer.write();
  } catch (const std::exception& e) {
    throw Exception(u"Cannot write " + Shown(output) + u": " + FromUtf8(e.what()));
  }
  file.Commit();
}

// Named destinations of the document's outline items become explicit ones, so that the items
// still lead to their pages once copied away from the document's name tree.
void ResolveOutlineDestinations(QPDF& pdf) {
  QPDFOutlineDocumentHelper outlines(pdf);
  std::vector<QPDFOutlineObjectHelper> pending = outlines.getTopLevelOutlines();
  while (!pending.empty()) {
    QPDFOutlineObjectHelper item = pending.back();
    pending.pop_back();
    QPDFObjectHandle handle = item.getObjectHandle();
    QPDFObjectHandle dest = item.getDest();
    if (dest.isArray() && !handle.getKey("/Dest").isArray()) {
      handle.replaceKey("/Dest", dest);
      handle.removeKey("/A");
    }
    for (auto& kid : item.getKids()) pending.push_back(kid);
  }
}

// The outline items of merged documents, one chain under one root.
class TMergedOutlines {
 public:
  explicit TMergedOutlines(QPDF& out) : FOut(out) {}

  void Add(QPDF& from) {
    QPDFObjectHandle root = from.getRoot().getKey("/Outlines");
    if (!root.isDictionary() || !root.getKey("/First").isDictionary()) return;
    ResolveOutlineDestinations(from);
    if (!root.isIndirect()) root = from.makeIndirectObject(root);
    QPDFObjectHandle copied = FOut.copyForeignObject(root);
    if (FRoot.isNull()) {
      FRoot = FOut.makeIndirectObject(QPDFObjectHandle::newDictionary());
      FRoot.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    }
    QPDFObjectHandle first = copied.getKey("/First");
    // A broken chain that runs in a circle ends after as many items as the file can hold.
    size_t guard = 0;
    for (QPDFObjectHandle item = first; item.isDictionary() && guard++ < 1000000; item = item.getKey("/Next")) {
      item.replaceKey("/Parent", FRoot);
      ++FCount;
      if (item.getKey("/Count").isInteger() && item.getKey("/Count").getIntValue() > 0)
        FCount += item.getKey("/Count").getIntValue();
      if (!item.getKey("/Next").isDictionary()) {
        if (FLast.isNull())
          FRoot.replaceKey("/First", first);
        else {
          FLast.replaceKey("/Next", first);
          first.replaceKey("/Prev", FLast);
        }
        FLast = item;
        break;
      }
    }
  }

  void Finish() {
    if (FRoot.isNull()) return;
    FRoot.replaceKey("/Last", FLast);
    FRoot.replaceKey("/Count", QPDFObjectHandle::newInteger(FCount));
    FOut.getRoot().replaceKey("/Outlines", FRoot);
  }

 private:
  QPDF& FOut;
  QPDFObjectHandle FRoot = QPDFObjectHandle::newNull(), FLast = QPDFObjectHandle::newNull();
  long long FCount = 0;
};

// The page's annotations without its form widgets.
void DropWidgets(QPDFObjectHandle page) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return;
  std::vector<QPDFObjectHandle> kept;
  for (auto& annot : annots.aitems())
    if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Widget")) kept.push_back(annot);
  if (kept.empty())
    page.removeKey("/Annots");
  else
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
}

}  // namespace

int QpdfPageCount(const std::string& path) {
  auto pdf = Open(path);
  return static_cast<int>(pdf->getAllPages().size());
}

void QpdfMerge(const std::vector<std::string>& inputs, const std::string& output, unsigned options) {
  QPDF out;
  out.emptyPDF();
  QPDFPageDocumentHelper outPages(out);
  QPDFAcroFormDocumentHelper outForm(out);
  TMergedOutlines outlines(out);
  // The inputs are read as the output is written: they stay open until then.
  std::vector<std::unique_ptr<QPDF>> docs;
  try {
    for (const std::string& input : inputs) {
      docs.push_back(Open(input));
      QPDF& doc = *docs.back();
      QPDFAcroFormDocumentHelper form(doc);
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
        QPDFObjectHandle original = page.getObjectHandle();
        QPDFObjectHandle copied = out.copyForeignObject(original);
        outPages.addPage(QPDFPageObjectHelper(copied), false);
        if (!(options & kMergeFormFields)) {
          DropWidgets(copied);
          continue;
        }
        QPDFObjectHandle annots = original.getKey("/Annots");
        if (!annots.isArray()) continue;
        std::vector<QPDFObjectHandle> newAnnots, newFields;
        std::set<QPDFObjGen> oldFields;
        outForm.transformAnnotations(annots, newAnnots, newFields, oldFields, QPDFMatrix(), &doc, &form);
        copied.replaceKey("/Annots", QPDFObjectHandle::newArray(newAnnots));
        if (options & kMergeRenameLikeNames) {
          outForm.addAndRenameFormFields(newFields);
        } else {
          for (auto& field : newFields) outForm.addFormField(QPDFFormFieldObjectHelper(field));
        }
      }
      if (options & kMergeOutlines) outlines.Add(doc);
    }
    outlines.Finish();
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception(FromUtf8(e.what()));
  }
  Write(out, output);
}

std::vector<std::pair<double, double>> QpdfPageSizes(const std::string& path, const std::vector<int>& pages) {
  auto pdf = Open(path);
  std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(*pdf).getAllPages();
  std::vector<std::pair<double, double>> sizes;
  for (int number : pages) {
    if (number < 1 || number > static_cast<int>(all.size())) continue;
    const QPDFObjectHandle::Rectangle box = all[number - 1].getMediaBox().getArrayAsRectangle();
    sizes.emplace_back(box.urx - box.llx, box.ury - box.lly);
  }
  return sizes;
}

void QpdfOverlay(const std::string& input, const std::string& overlay, const std::vector<int>& pages,
                 const std::string& output) {
  auto doc = Open(input);
  auto drawn = Open(overlay);
  try {
    QPDFPageObjectHelper drawnPage = QPDFPageDocumentHelper(*drawn).getAllPages().at(0);
    const QPDFObjectHandle::Rectangle drawnBox = drawnPage.getMediaBox().getArrayAsRectangle();
    const double width = drawnBox.urx - drawnBox.llx, height = drawnBox.ury - drawnBox.lly;
    QPDFObjectHandle form = doc->copyForeignObject(drawnPage.getFormXObjectForPage());
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(*doc).getAllPages();
    for (int number : pages) {
      if (number < 1 || number > static_cast<int>(all.size())) throw Exception(u"No such page in the document");
      QPDFPageObjectHelper& page = all[number - 1];
      QPDFObjectHandle resources = page.getAttribute("/Resources", true);
      if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
      }
      // A shared list of objects stays as the other pages know it.
      QPDFObjectHandle objects = resources.getKey("/XObject");
      objects = objects.isDictionary() ? objects.shallowCopy() : QPDFObjectHandle::newDictionary();
      resources.replaceKey("/XObject", objects);
      int suffix = 0;
      const std::string name = resources.getUniqueResourceName("/Fx", suffix);
      objects.replaceKey(name, form);
      const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
      const std::string place =
          page.placeFormXObject(form, name, {box.llx, box.ury - height, box.llx + width, box.ury}, true, false, false);
      page.addPageContents(QPDFObjectHandle::newStream(doc.get(), "q\n"), true);
      page.addPageContents(QPDFObjectHandle::newStream(doc.get(), "\nQ\nq\n" + place + "\nQ\n"), false);
    }
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception(FromUtf8(e.what()));
  }
  Write(*doc, output);
}

}  // namespace ql::pdfpack::kit
