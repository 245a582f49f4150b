(defun RVX_ERR:error (s)
(setq f (open rvxfp "w"))
(print "nil" f)
(close f)
(setq *error* rvxolderr))
(defun C:RVX_GET_SHAPE (/ pt Lst gr f)
(print)
(setq rvxolderr *error* *error*  RVX_ERR:error)
(if (setq pt (getpoint rvx_msg))
(progn
(setq Lst (list pt))
(while
(setq pt
(progn
(while (eq 5 (car (setq gr (grread 't 5 0))))
(redraw)
(mapcar
(function
(lambda (from to)
(grdraw from to 3 1)))
(cons (cadr gr) Lst)
(append Lst (cdr gr))))
(if (listp (cadr gr)) (cadr gr))))
(setq Lst (cons pt Lst)))
(redraw)
(reverse Lst))
)
(setq gr (grread 't 5 0))
(setq f (open rvxfp "w"))
(foreach & Lst (princ (rtos (car &) 2 8) f) (princ "\n" f) (princ (rtos (cadr &) 2 8) f) (princ "\n" f) (princ (rtos (caddr &) 2 8) f) (princ "\n" f))
(print "nil" f)
(close f)
(princ))
