; The entity dump's functions without re-formatting: the -3 value as princ prints it.
(defun _dxf (a b) (cdr (assoc a b)))
(defun _zapisz (en / el k v)
  (setq el (entget en '("*")))
  (foreach g el
    (setq k (car g) v (cdr g))
    (write-line (itoa k) ff)
    (cond
      ((= k -3) (princ v ff))
      ((= (type v) 'LIST)
       (princ (strcat "(" (rtos (car v) 2 8) " " (rtos (cadr v) 2 8)
                      (if (caddr v) (strcat " " (rtos (caddr v) 2 8)) "") ")") ff))
      ((= (type v) 'REAL) (princ (rtos v 2 8) ff))
      (T (princ v ff)))
    (write-line "" ff)))
