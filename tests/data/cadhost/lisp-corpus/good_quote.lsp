(defun c:a ( / p) (setq p '(1.5 -2 "\033;\\")) ; comment ) 
 (princ))