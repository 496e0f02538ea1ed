<?xml version="1.0" encoding="UTF-8"?>
<settings>
    <window id="main">
        <title>メイン画面</title>
        <width>1024</width>
        <height>600</height>
        <theme>dark</theme>
        <font face="ゴシック" size="14"></font>
    </window>
    <window id="log">
        <title>ログ &amp; 履歴</title>
    </window>
    <user name="山田">
        <lang>ja</lang>
    </user>
</settings>
