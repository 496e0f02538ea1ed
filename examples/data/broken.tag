<?xml version="1.0" encoding="UTF-8"?>
<settings>
    <window id="main">
        <title>メイン画面</title>
</settings>
