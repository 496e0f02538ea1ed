<settings>
    <window id="main">
        <title>メイン画面 &amp; ログ</title>
    </window>
</settings>
