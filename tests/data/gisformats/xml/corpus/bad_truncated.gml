<?xml version="1.0"?>
<r>
<a>1</a>
<b>2