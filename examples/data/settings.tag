<?xml version="1.0" encoding="UTF-8"?>
<settings>
    <window id="main">
        <title>メイン画面</title>
        <width>800</width>
        <height>600</height>
    </window>
    <window id="log">
        <title>ログ &amp; 履歴</title>
    </window>
    <user name="山田">
        <lang>ja</lang>
    </user>
</settings>
