<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>Shown</name>
    <message>
        <source>简单</source>
        <translation>Plain</translation>
    </message>
    <message>
        <source>引号“%1”与 &lt;标记&gt; &amp; 分号；; 和 &apos;单引号&apos;</source>
        <translation>Quotes &quot;%1&quot; and &lt;marks&gt; &amp; a semicolon; and &apos;single&apos;</translation>
    </message>
    <message>
        <source>只有“[”</source>
        <translation>Only “[”</translation>
    </message>
    <message>
        <source>两行
第二行</source>
        <translation>Two lines
the second</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 项</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Hidden</name>
    <message>
        <source>不在表里</source>
        <translation>Not in the table</translation>
    </message>
</context>
<context>
    <name>AlsoShown</name>
    <message>
        <source>简单</source>
        <translation>Plain, elsewhere</translation>
    </message>
</context>
</TS>
