<?xml version="1.0" encoding="Shift_JIS"?>
<catalog>
    <item code="A-1">
        <name>緑茶</name>
        <price>300</price>
    </item>
    <item code="B-2">
        <name>ほうじ茶 &amp; 菓子</name>
        <price>450</price>
    </item>
</catalog>
