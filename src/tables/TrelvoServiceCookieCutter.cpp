// The AutoLISP command "CookieCutter2" that cuts the map along a picked closed boundary. The
// program is carried as text; the texts it shows come from the language file and go in as LISP
// string literals escaped by the link (CadCommandText.h), so that no translation can change the
// program that runs in the CAD program.
#include "TrelvoService.h"

#include "CadCommandText.h"

#include <QRegularExpression>

namespace {

// The tokens @0@ .. @12@ stand for the messages (CookieCutterMessages order); @NOKEY@ for the
// first letter of msgNo, the default answer.
const char *const kCookieCutterLisp = R"LSP((defun cc2:restore ()
  (if cc2:oldvars (mapcar 'setvar cc2:vars cc2:oldvars))
  (foreach l cc2:locked (vl-catch-all-apply 'vla-put-Lock (list l :vlax-true)))
  (setq cc2:locked nil cc2:oldvars nil)
  (if cc2:doc (vla-EndUndoMark cc2:doc)))
(defun cc2:ptin (p pts / n i j in a b)
  (setq n (length pts) i 0 j (1- n) in nil)
  (while (< i n)
    (setq a (nth i pts) b (nth j pts))
    (if (and (/= (> (cadr a) (cadr p)) (> (cadr b) (cadr p)))
             (< (car p) (+ (car a) (/ (* (- (car b) (car a)) (- (cadr p) (cadr a))) (- (cadr b) (cadr a))))))
      (setq in (not in)))
    (setq j i i (1+ i)))
  in)
(defun cc2:flat (p) (list (car p) (cadr p) 0.0))
(defun cc2:trace (e / typ pts par end step n i b a0 seg k p d0 d1 last)
  (setq typ (cdr (assoc 0 (entget e))) pts nil step (/ (* 2.5 pi) 180.0))
  (cond
    ((member typ '("CIRCLE" "ELLIPSE"))
     (setq par (vlax-curve-getStartParam e) end (vlax-curve-getEndParam e)
           n (max 4 (fix (+ 0.999 (/ (- end par) step)))) i 0)
     (while (< i n)
       (setq pts (cons (cc2:flat (vlax-curve-getPointAtParam e (+ par (* i (/ (- end par) n))))) pts) i (1+ i))))
    ((member typ '("LWPOLYLINE" "POLYLINE"))
     (setq end (fix (+ 0.5 (vlax-curve-getEndParam e))) seg 0)
     (while (< seg end)
       (setq b (vla-GetBulge (vlax-ename->vla-object e) seg)
             n (if (equal b 0.0 1e-12) 1 (max 1 (fix (+ 0.999 (/ (abs (* 4.0 (atan b))) step))))) k 0)
       (while (< k n)
         (setq pts (cons (cc2:flat (vlax-curve-getPointAtParam e (+ seg (/ (float k) n)))) pts) k (1+ k)))
       (setq seg (1+ seg))))
    ((= typ "SPLINE")
     (setq par (vlax-curve-getStartParam e) end (vlax-curve-getEndParam e)
           n (* 6 (max 2 (cdr (assoc 73 (entget e))))) i 0 last nil)
     (while (<= i n)
       (setq p (cc2:flat (vlax-curve-getPointAtParam e (+ par (* i (/ (- end par) n))))))
       (if (and (cdr pts) (< i n))
         (progn
           (setq d0 (angle (cadr pts) (car pts)) d1 (angle (car pts) p))
           (if (<= (abs (- (rem (+ (- d1 d0) (* 3 pi)) (* 2 pi)) pi)) 0.00436332) (setq pts (cdr pts)))))
       (if (< i n) (setq pts (cons p pts)))
       (setq i (1+ i)))))
  (reverse pts))
(defun cc2:check (e / d typ o r fl)
  (setq d (entget e) typ (cdr (assoc 0 d)) o (vlax-ename->vla-object e))
  (cond
    ((member typ '("CIRCLE" "ELLIPSE")) e)
    ((member typ '("LWPOLYLINE" "POLYLINE" "SPLINE"))
     (setq fl (cdr (assoc 70 d)))
     (cond
       ((and (= typ "POLYLINE") (or (= 2 (logand fl 2)) (= 4 (logand fl 4)))) (princ (strcat "\n" @8@)) nil)
       ((and (not (vlax-curve-isClosed e))
             (not (equal (vlax-curve-getStartPoint e) (vlax-curve-getEndPoint e) 1e-10)))
        (princ (strcat "\n" @7@)) nil)
       ((vl-catch-all-error-p
          (setq r (vl-catch-all-apply 'vlax-invoke (list (vla-get-ModelSpace cc2:doc) 'AddRegion (list o)))))
        (princ (strcat "\n" @6@)) nil)
       (t (foreach x r (vla-Delete x)) e)))
    (t (princ (strcat "\n" typ " selected, try again.")) nil)))
(defun cc2:ss->list (ss / i l) (setq i 0)
  (if ss (while (< i (sslength ss)) (setq l (cons (ssname ss i) l) i (1+ i)))) l)
(defun cc2:explode (e d / o bl r ok)
  (setq o (vlax-ename->vla-object e) bl (vla-get-Layer o))
  (if (= (vla-get-HasAttributes o) :vlax-true)
    (foreach a (vlax-invoke o 'GetAttributes)
      (setq r (vla-AddText (vla-get-ModelSpace cc2:doc) (vla-get-TextString a) (vla-get-InsertionPoint a) (vla-get-Height a)))
      (vla-put-Layer r (vla-get-Layer a)) (vla-put-Rotation r (vla-get-Rotation a))))
  (setq r (vl-catch-all-apply 'vlax-invoke (list o 'Explode)))
  (if (vl-catch-all-error-p r)
    (progn (setq ok (entlast)) (vl-cmdf "_.EXPLODE" e)
      (if (not (eq ok (entlast))) (setq r (cc2:ss->list (ssget "_P"))) (setq r nil))
      (if (entget e) (progn (vla-put-Visible o :vlax-false) (setq r nil))))
    (progn (vla-Delete o) (setq r (mapcar 'vlax-vla-object->ename r))))
  (foreach x r
    (setq o (vlax-ename->vla-object x))
    (if (= (strcase (vla-get-Layer o)) "0") (vla-put-Layer o bl))
    (if (= (vla-get-Color o) 0) (vla-put-Color o 256))
    (if (= (cdr (assoc 0 (entget x))) "ATTDEF") (vla-Delete o)))
  r)
(defun c:CookieCutter2 (/ *error* e bnd pts p inside d ext off o1 o2 side ans erase ss l todo next pass x ip a n)
  (vl-load-com)
  (setq cc2:doc (vla-get-ActiveDocument (vlax-get-acad-object))
        cc2:vars '("PICKSTYLE" "OSMODE" "AUTOSNAP" "ORTHOMODE" "EDGEMODE" "PROJMODE" "ELEVATION" "CMDECHO")
        cc2:oldvars (mapcar 'getvar cc2:vars) cc2:locked nil)
  (defun *error* (msg) (cc2:restore)
    (if (and msg (not (wcmatch (strcase msg) "*CANCEL*,*QUIT*,*EXIT*,*BREAK*"))) (princ (strcat "\n" msg))) (princ))
  (vla-StartUndoMark cc2:doc)
  (vlax-for l (vla-get-Layers cc2:doc)
    (if (and (= (vla-get-Lock l) :vlax-true) (not (wcmatch (vla-get-Name l) "*|*")))
      (progn (vla-put-Lock l :vlax-false) (setq cc2:locked (cons l cc2:locked)))))
  (mapcar 'setvar cc2:vars '(0 0 0 0 0 0 0.0 0))
  (while (not bnd)
    (setq e (entsel (strcat "\n" @4@ ": ")))
    (if (null e) (princ (strcat "\n" @5@)) (setq bnd (cc2:check (car e)))))
  (setq p (getpoint (strcat "\n" @9@ ": ")))
  (if (null p) (exit))
  (setq pts (cc2:trace bnd) inside (cc2:ptin p pts) side (if inside @0@ @1@))
  (vla-GetBoundingBox (vlax-ename->vla-object bnd) 'o1 'o2)
  (setq ext (distance (vlax-safearray->list o1) (vlax-safearray->list o2)) d (/ ext 1500.0))
  (if (= (getvar "LUNITS") 4) (setq d (/ d 12.0)))
  (setq o1 (vl-catch-all-apply 'vlax-invoke (list (vlax-ename->vla-object bnd) 'Offset d))
        o2 (vl-catch-all-apply 'vlax-invoke (list (vlax-ename->vla-object bnd) 'Offset (- d))))
  (if (or (vl-catch-all-error-p o1) (vl-catch-all-error-p o2) (/= (length o1) 1) (/= (length o2) 1))
    (progn (foreach x (append (if (listp o1) o1) (if (listp o2) o2)) (vla-Delete x))
      (princ (strcat "\n" @10@)) (exit)))
  (setq o1 (car o1) o2 (car o2))
  (if (eq inside (cc2:ptin (cc2:flat (vlax-curve-getStartPoint o1)) pts))
    (progn (vla-Delete o1) (setq off o2)) (progn (vla-Delete o2) (setq off o1)))
  (vla-put-Visible off :vlax-false)
  (setq ans (getstring (strcat "\n" @11@ " " side "? [" @2@ "/" @3@ "] <" @NOKEY@ ">: "))
        erase (and (/= ans "") (= (strcase (substr ans 1 1)) (strcase (substr @2@ 1 1)))))
  (vla-ZoomExtents (vlax-get-acad-object))
  (setq pass 0 n T)
  (while (and n (< pass 8))
    (setq n nil pass (1+ pass))
    (foreach x (cc2:ss->list (ssget "_CP" pts '((0 . "INSERT"))))
      (if (not (eq x bnd)) (progn (cc2:explode x d) (setq n T)))))
  (foreach x (cc2:ss->list (ssget "_CP" pts '((0 . "HATCH,REGION"))))
    (setq o1 (vlax-ename->vla-object x))
    (if (and (= (cdr (assoc 0 (entget x))) "HATCH") (= (strcase (vla-get-PatternName o1)) "SOLID"))
      (progn
        (setq ans (getstring (strcat "\n" @12@ " [" @2@ "/" @3@ "] <" @NOKEY@ ">: ")))
        (if (and (/= ans "") (= (strcase (substr ans 1 1)) (strcase (substr @2@ 1 1))))
          (progn (vla-SetPattern o1 1 "ANSI31") (vla-put-PatternScale o1 (* 8 d))
            (vla-put-AssociativeHatch o1 :vlax-false) (vl-catch-all-apply 'vlax-invoke (list o1 'Explode))
            (vla-Delete o1))))
      (progn
        (if (= (cdr (assoc 0 (entget x))) "HATCH") (vla-put-AssociativeHatch o1 :vlax-false))
        (if (not (vl-catch-all-error-p (vl-catch-all-apply 'vlax-invoke (list o1 'Explode)))) (vla-Delete o1)))))
  (if erase
    (progn
      (setq l (cc2:ss->list (if inside (ssget "_C" (getvar "EXTMIN") (getvar "EXTMAX")) (ssget "_WP" pts)))
            a (cc2:ss->list (ssget "_CP" pts)))
      (foreach x l
        (if (and (not (eq x bnd)) (not (eq x (vlax-vla-object->ename off)))
                 (or (not inside) (not (member x a))))
          (entdel x)))))
  (setq todo (cc2:ss->list (ssget "_F" (append pts (list (car pts))))) pass 0)
  (while (and todo (< pass 20))
    (setq next nil pass (1+ pass))
    (foreach x todo
      (if (and (entget x) (not (eq x bnd))
               (not (member (cdr (assoc 0 (entget x))) '("TEXT" "MTEXT" "LEADER" "DIMENSION" "HATCH" "SOLID" "TRACE" "INSERT"))))
        (progn
          (if (vlax-curve-isClosed x) (vl-catch-all-apply 'vla-put-Closed (list (vlax-ename->vla-object x) :vlax-false)))
          (setq ip (vl-catch-all-apply 'vlax-invoke (list (vlax-ename->vla-object x) 'IntersectWith off 0)))
          (if (and ip (not (vl-catch-all-error-p ip)))
            (progn
              (setq a (entlast))
              (vl-cmdf "_.TRIM" bnd "" (list x (list (car ip) (cadr ip))) "")
              (while (setq a (entnext a)) (setq next (cons a next)))
              (setq next (cons x next)))))))
    (setq todo next))
  (vla-Delete off)
  (vla-ZoomPrevious (vlax-get-acad-object))
  (cc2:restore)
  (princ))
)LSP";

} // namespace

// Builds the program in two stages. The messages become LISP literals first, so a text that cannot
// be written ends the work before a line of the program is put together. Then one walk over the
// template copies it piece by piece and puts a literal in place of each token. The result holds
// only definitions, c:CookieCutter2 and its cc2: helpers, so loading it leaves the drawing alone
// until the command is called. An empty result leaves nothing to load, which the caller has to
// test for.
QString CookieCutterLispProgram(const QStringList &aMessages)
{
    // The template addresses the messages by number, 0 to 12, so the count must be exactly 13.
    // With 12 texts, @12@ would be replaced by nothing and (strcat "\n" @12@ " [" ...) would still
    // be valid LISP, only with its question gone. A new message therefore needs three changes
    // together: the list in CookieCutterMessages, this count and a token in the template.
    if (aMessages.size() != 13)
        return QString();
    // Filled in the order of aMessages, so that a literal's index equals the number in its token:
    // literals[4] is msgdwgcttr1 and goes in for @4@, literals[12] is msgdwgcttr9.
    QStringList literals;
    for (const QString &message : aMessages) {
        // Messages show on the command line: a character the code page lacks is written
        // "\U+XXXX", which the CAD program shows as the character.
        const TCadCommandText literal = CadLispString(message, TCadUnicodeEscapes::Written);
        // One failing text gives up the whole program. Skipping it instead would move the later
        // literals down by one, and the command would then ask its questions with the wrong texts.
        if (!literal.Ok())
            return QString();
        literals << literal.Text;
    }
    // The key is only shown, between the angle brackets of the two yes/no questions. The program
    // compares the first letter of the answer, in upper case, with the first letter of msgYes
    // (@2@); another letter or a plain Enter counts as no. A translation must therefore give
    // msgYes and msgNo different first letters, or typing the word for no would be taken as yes.
    const TCadCommandText key = CadLispString(aMessages[3].left(1), TCadUnicodeEscapes::Written);
    if (!key.Ok())
        return QString();
    // One pass over the template: a text put in is never searched for tokens again.
    const QString source = QString::fromUtf8(kCookieCutterLisp);
    // The closing @ ends the number, so @10@ is read as 10 and not as 1 followed by a stray 0. The
    // group captures the name without its @ signs. A new kind of token has to be added to this
    // pattern, or it stays in the program as it is written. Being static, the pattern is built on
    // the first call only.
    static const QRegularExpression token(QStringLiteral("@(\\d+|NOKEY)@"));
    QString program;
    // Room for the texts that are longer than their tokens. It only saves reallocations: the
    // string still grows when the literals need more than the extra 1024 characters.
    program.reserve(source.size() + 1024);
    // Position in the template, not in the growing program, of the first character not yet copied.
    qsizetype at = 0;
    // The matches come from left to right without overlap, and their offsets refer to the
    // unchanged template. For (princ (strcat "\n" @8@)) a turn copies the text up to the blank
    // before @8@, adds the literal of aMessages[8], msgdwgcttr5, and goes on at the closing
    // brackets.
    for (QRegularExpressionMatchIterator it = token.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        program += QStringView(source).mid(at, match.capturedStart() - at);
        const QString name = match.captured(1);
        // The template writes its tokens bare, as arguments of strcat and substr, so each literal
        // has to bring its own quotation marks. NOKEY is sorted out before toInt, which would turn
        // it into 0 and so pick msgOutside. For a number outside the list, value() gives an empty
        // string instead of failing, so a mistyped token would vanish without a sign.
        program += name == QLatin1String("NOKEY") ? key.Text : literals.value(name.toInt());
        at = match.capturedEnd();
    }
    // The last token stands in the hatch question, so the erasing, the trimming and the final
    // cc2:restore come from this tail; without it the brackets of the command would not close.
    // That final call and the one in the command's *error* handler put back the system variables
    // and layer locks and end the undo mark, so a new way out of the command has to pass through
    // one of them.
    program += QStringView(source).mid(at);
    // The picked point marks the side that is kept. Curves are followed in steps of 2.5 degrees: a
    // circle becomes 144 points, and a polyline arc with bulge 1, a half circle, becomes 72. The
    // boundary's offset lies on the other side, at 1/1500 of the diagonal of its bounding box, so
    // 2 units for a diagonal of 3000. Where an object crosses that offset is where TRIM is told to
    // cut, which is why the offset stays until the trimming is done.
    return program;
}
