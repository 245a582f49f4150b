; The entity dump's functions: each group of an entity's list, code line and value line; the
; first application's extended data with its points as text.
(defun _dxf (a b) (cdr (assoc a b)))
(defun _zapisz (en / el k v x)
  (setq el (entget en '("*")))
  (foreach g el
    (setq k (car g) v (cdr g))
    (write-line (itoa k) ff)
    (cond
      ((= k -3)
       (setq x (list (car (car v))))
       (foreach i (cdr (car v))
         (if (member (car i) '(1010 1011))
           (setq x (append x (list (list (car i) (strcat (rtos (cadr i) 2 8) " " (rtos (caddr i) 2 8) " " (rtos (cadddr i) 2 8))))))
           (setq x (append x (list i)))))
       (princ (list x) ff))
      ((= (type v) 'LIST)
       (princ (strcat "(" (rtos (car v) 2 8) " " (rtos (cadr v) 2 8)
                      (if (caddr v) (strcat " " (rtos (caddr v) 2 8)) "") ")") ff))
      ((= (type v) 'REAL) (princ (rtos v 2 8) ff))
      (T (princ v ff)))
    (write-line "" ff)))
