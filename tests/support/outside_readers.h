// Programs of others that read our exports back, as the people we send them to would: an XML
// parser (Python's, over expat) for SVG and drawio, rsvg-convert to render SVG, ezdxf, a CAD
// library, for DXF (with fontconfig and fontTools for the fonts its texts are set in), and
// Python's zlib for the inside of a PNG file.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace outside_readers {

struct Run {
  bool ran = false;  // started and ended by itself within the time
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs the program with the input on its standard input; bounded, never a shell.
inline Run run(const QString& program, const QStringList& args, const QByteArray& input,
               int timeoutMs = 120000) {
  Run r;
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) {
    r.err = program.toUtf8() + " is not installed";
    return r;
  }
  QProcess p;
  p.start(path, args);
  if (!p.waitForStarted(10000)) return r;
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    return r;
  }
  r.ran = p.exitStatus() == QProcess::NormalExit;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// The problems Python's XML parser and a few structural rules (`check`, a function of the parsed
// root returning a list of texts) find in each of the documents, one a line; an empty text for
// a document without any. One interpreter reads them all: starting one costs more than reading.
inline QStringList pythonCheck(const char* check, const QStringList& documents) {
  static const char* kFrame = R"PY(
import sys, xml.etree.ElementTree as ET
for doc in sys.stdin.buffer.read().split(b'\0'):
    try:
        problems = check(ET.fromstring(doc))
    except ET.ParseError as e:
        problems = ['not XML: %s' % e]
    sys.stdout.write(' | '.join(problems).replace('\n', ' ') + '\n')
)PY";
  QByteArray input;
  for (qsizetype i = 0; i < documents.size(); ++i) {
    if (i > 0) input.append('\0');  // never in a document: XML cannot carry it
    input.append(documents[i].toUtf8());
  }
  const Run r =
      run(QStringLiteral("python3"),
          {QStringLiteral("-c"), QString::fromUtf8(check) + QString::fromUtf8(kFrame)}, input);
  QStringList out = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
  out.removeLast();
  if (!r.ran || r.exitCode != 0 || out.size() != documents.size()) {
    return QStringList(documents.size(),
                       QStringLiteral("python3 failed: ") + QString::fromUtf8(r.err));
  }
  return out;
}

// Well-formed XML whose root is an SVG element, with every id it refers to by url(#…) defined.
inline QStringList svgProblems(const QStringList& svgs) {
  static const char* kCheck = R"PY(
import re
def check(root):
    p = []
    if root.tag != '{http://www.w3.org/2000/svg}svg': p.append('root is ' + root.tag)
    ids = {e.get('id') for e in root.iter()}
    for e in root.iter():
        for v in e.attrib.values():
            for ref in re.findall(r'url\(#([^)]*)\)', v):
                if ref not in ids: p.append('undefined reference ' + ref)
    return p
)PY";
  return pythonCheck(kCheck, svgs);
}

// A drawio file the diagram editor can open: an mxfile with one diagram holding an mxGraphModel
// whose first cells are the root "0" and the layer "1", every id once, every other cell in the
// layer, vertices with their geometry and edges between cells that exist and are vertices.
inline QStringList drawioProblems(const QStringList& drawios) {
  static const char* kCheck = R"PY(
import collections, math
def check(root):
    p = []
    if root.tag != 'mxfile': p.append('root is ' + root.tag)
    cells = root.findall('./diagram/mxGraphModel/root/mxCell')
    ids = [c.get('id') for c in cells]
    if ids[:2] != ['0', '1'] or cells[0].get('parent') is not None or cells[1].get('parent') != '0':
        p.append('root cells are %r' % ids[:2])
    for i, n in collections.Counter(ids).items():
        if n > 1: p.append('id %r %d times' % (i, n))
    vertices = {c.get('id') for c in cells if c.get('vertex') == '1'}
    for c in cells[2:]:
        name = repr(c.get('id'))
        if c.get('parent') != '1': p.append('cell %s outside the layer' % name)
        g = c.find('mxGeometry')
        if g is None:
            p.append('cell %s without geometry' % name)
        elif c.get('edge') == '1':
            for end in ('source', 'target'):
                if c.get(end) not in vertices: p.append('edge %s: %s %r is no vertex' % (name, end, c.get(end)))
        elif c.get('vertex') == '1':
            try:
                x, y, w, h = [float(g.get(k)) for k in ('x', 'y', 'width', 'height')]
                if not all(math.isfinite(v) for v in (x, y, w, h)) or w < 0 or h < 0: raise ValueError
            except (TypeError, ValueError):
                p.append('vertex %s has bad geometry' % name)
        else:
            p.append('cell %s is neither vertex nor edge' % name)
    return p
)PY";
  return pythonCheck(kCheck, drawios);
}

// The system's Python, for which the distribution installs its libraries (ezdxf): another
// interpreter earlier on the path would not have them.
inline QString systemPython() {
  const QString system = QStringLiteral("/usr/bin/python3");
  return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

// Runs the system's Python `script` over the DXF files, given on its standard input one after
// the other, a zero byte between two (never in our files: they are printable ASCII); it writes a
// JSON array of one object a file. When it cannot, every file's object carries `failure` and
// what Python said as its one problem.
inline QList<QJsonObject> dxfScript(const char* script, const QList<QByteArray>& dxfs,
                                    const char* failure) {
  QByteArray input;
  for (qsizetype i = 0; i < dxfs.size(); ++i) {
    if (i > 0) input.append('\0');
    input.append(dxfs[i]);
  }
  const Run r = run(systemPython(), {QStringLiteral("-c"), QString::fromUtf8(script)}, input);
  const QJsonArray read = QJsonDocument::fromJson(r.out).array();
  QList<QJsonObject> out;
  for (qsizetype i = 0; i < dxfs.size(); ++i) {
    if (r.ran && r.exitCode == 0 && read.size() == dxfs.size()) {
      out.append(read[i].toObject());
    } else {
      out.append(QJsonObject{{QStringLiteral("problems"),
                              QJsonArray{QString::fromUtf8(failure) + QString::fromUtf8(r.err)}}});
    }
  }
  return out;
}

// Each DXF text as ezdxf reads it in its recovering mode (as CAD programs take a file, decoding
// "\U+XXXX"), audited: an object with "problems" (the audit's errors, or why it could not be
// read: empty for a sound file), "version", "layers" (name as UTF-16 units and colour index of
// each table entry), "counts" (entities of the model space by type, and "VERTEX" for the
// polylines' vertices) and "texts" (each TEXT's string as UTF-16 units, in file order).
inline QList<QJsonObject> dxfRead(const QStringList& dxfs) {
  static const char* kScript = R"PY(
import io, json, sys
from ezdxf import recover
def units(s):
    b = s.encode('utf-16-le', 'surrogatepass')
    return [b[i] | (b[i + 1] << 8) for i in range(0, len(b), 2)]
out = []
for raw in sys.stdin.buffer.read().split(b'\0'):
    r = {'problems': [], 'layers': [], 'counts': {}, 'texts': []}
    try:
        doc, auditor = recover.read(io.BytesIO(raw))
        r['problems'] += [str(e.message) for e in auditor.errors]
        r['problems'] += [str(e.message) for e in doc.audit().errors]
        r['version'] = doc.dxfversion
        r['layers'] = [[units(l.dxf.name), l.dxf.color] for l in doc.layers]
        for e in doc.modelspace():
            t = e.dxftype()
            r['counts'][t] = r['counts'].get(t, 0) + 1
            if t == 'TEXT':
                r['texts'].append(units(e.dxf.text))
            if t == 'POLYLINE':
                r['counts']['VERTEX'] = r['counts'].get('VERTEX', 0) + len(e.vertices)
    except Exception as e:
        r['problems'].append('not read: %r' % e)
    out.append(r)
sys.stdout.write(json.dumps(out))
)PY";
  QList<QByteArray> bytes;
  for (const QString& dxf : dxfs) bytes.append(dxf.toUtf8());
  return dxfScript(kScript, bytes, "python3 with ezdxf failed: ");
}

// How each DXF would look in a CAD reader, as ezdxf reads it (recovering mode) and the system
// resolves its fonts: for every TEXT its string (UTF-16 units), "style" (the style it names),
// "styled" (whether the style table holds it), "font" (that style's font file), "family" (the
// TrueType family ezdxf knows under that file name, empty for none, as for an SHX font),
// "file" (the font file fontconfig picks for that family and Chinese text) and "missing" (the
// characters, as UTF-16 units, whose code points that file's character map lacks, read with
// fontTools; control characters draw nothing and are not counted); and for every POLYLINE its "linetype" and that line type's "pattern" (the total
// length then the dashes, empty for a solid one or a missing entry). "problems" as in dxfRead.
inline QList<QJsonObject> dxfLook(const QList<QByteArray>& dxfs) {
  static const char* kScript = R"PY(
import io, json, subprocess, sys, unicodedata
from ezdxf import recover
from ezdxf.tools import fonts
from fontTools.ttLib import TTFont
def units(s):
    b = s.encode('utf-16-le', 'surrogatepass')
    return [b[i] | (b[i + 1] << 8) for i in range(0, len(b), 2)]
cmaps = {}
def resolve(family):
    if family in cmaps: return cmaps[family]
    found = subprocess.run(['fc-match', '-f', '%{file}|%{index}', family + ':lang=zh-cn'],
                           capture_output=True, text=True).stdout
    path, _, index = found.partition('|')
    try:
        font = TTFont(path, fontNumber=int(index or 0), lazy=True)
        cmap = set(font.getBestCmap() or {})
    except Exception:
        path, cmap = '', set()
    cmaps[family] = (path, cmap)
    return cmaps[family]
out = []
for raw in sys.stdin.buffer.read().split(b'\0'):
    r = {'problems': [], 'texts': [], 'polylines': []}
    try:
        doc, auditor = recover.read(io.BytesIO(raw))
        r['problems'] += [str(e.message) for e in auditor.errors]
        r['problems'] += [str(e.message) for e in doc.audit().errors]
        styles = {s.dxf.name.lower(): s for s in doc.styles}
        for e in doc.modelspace():
            if e.dxftype() == 'TEXT':
                name = e.dxf.get('style', 'Standard')
                style = styles.get(name.lower())
                font = style.dxf.get('font', '') if style is not None else ''
                face = fonts.find_font_face(font) if font.lower().endswith(('.ttf', '.ttc', '.otf')) else None
                family = face.family if face is not None else ''
                path, cmap = resolve(family) if family else ('', set())
                text = e.dxf.text
                r['texts'].append({'text': units(text), 'style': name, 'styled': style is not None,
                                   'font': font, 'family': family, 'file': path,
                                   'missing': units(''.join(sorted({c for c in text if ord(c) not in cmap and unicodedata.category(c) not in ('Cc', 'Cf')})))})
            if e.dxftype() == 'POLYLINE':
                name = e.dxf.get('linetype', 'BYLAYER')
                pattern = []
                if doc.linetypes.has_entry(name):
                    tags = doc.linetypes.get(name).pattern_tags.tags
                    pattern = [t.value for t in tags if t.code in (40, 49)]
                r['polylines'].append({'linetype': name, 'pattern': pattern})
    except Exception as e:
        r['problems'].append('not read: %r' % e)
    out.append(r)
sys.stdout.write(json.dumps(out))
)PY";
  return dxfScript(kScript, dxfs, "python3 with ezdxf and fontTools failed: ");
}

// A text of UTF-16 units as dxfRead gives them.
inline QString fromUnits(const QJsonValue& units) {
  QString s;
  for (const QJsonValue& u : units.toArray()) s.append(QChar(static_cast<char16_t>(u.toInt())));
  return s;
}

// The SVG rendered by rsvg-convert at the zoom, as PNG bytes; empty with the reason in `error`
// when it refuses.
inline QByteArray rsvgPng(const QString& svg, double zoom, QString* error = nullptr) {
  const Run r = run(QStringLiteral("rsvg-convert"),
                    {QStringLiteral("--zoom"), QString::number(zoom), QStringLiteral("--format"),
                     QStringLiteral("png")},
                    svg.toUtf8());
  if (!r.ran || r.exitCode != 0 || r.out.isEmpty()) {
    if (error != nullptr) *error = QStringLiteral("rsvg-convert: ") + QString::fromUtf8(r.err);
    return {};
  }
  return r.out;
}

// A PNG file as a reader of its own reads it (Python's zlib, no imaging library): the signature,
// every chunk's CRC, IHDR first and IEND last, and the image data inflated to exactly the rows
// the header announces. "W×H" on success, else the first problem found.
inline QString pngCheck(const QByteArray& png) {
  static const char* kCheck = R"PY(
import struct, sys, zlib
data = sys.stdin.buffer.read()
def fail(why):
    print(why); sys.exit(0)
if data[:8] != b'\x89PNG\r\n\x1a\n': fail('no PNG signature')
pos, chunks, idat = 8, [], b''
while pos < len(data):
    if pos + 12 > len(data): fail('cut off chunk')
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    crc, = struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])
    if zlib.crc32(kind + body) & 0xffffffff != crc: fail('bad CRC in ' + kind.decode('latin1'))
    chunks.append(kind)
    if kind == b'IHDR': w, h, depth, colour = struct.unpack('>IIBB', body[:10])
    if kind == b'IDAT': idat += body
    pos += 12 + n
if not chunks or chunks[0] != b'IHDR' or chunks[-1] != b'IEND': fail('chunks out of order')
channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
raw = zlib.decompress(idat)
if len(raw) != h * (1 + w * channels * depth // 8): fail('image data of %d bytes' % len(raw))
print('%dx%d' % (w, h))
)PY";
  const Run r =
      run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kCheck)}, png);
  if (!r.ran || r.exitCode != 0)
    return QStringLiteral("python3 failed: ") + QString::fromUtf8(r.err);
  return QString::fromUtf8(r.out).trimmed();
}

}  // namespace outside_readers
