(princ))
